// The scene's CPU rows: which row a ship or object takes, what a row holds, the kind counts and
// the owner numbers, with the invariant check after each change of a random stream.
#include "vey-render/src/scene/records/rows.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "vey-render/tests/support/scene_rows_check.hpp"

namespace vey_render::scene {
namespace {

namespace proto = vey_protocol;
using testing::broken_invariants;

// Dereferences the result of make without a check, so the tests must pass ids that make accepts.
ShipId ship(std::uint64_t id) { return *ShipId::make(id); }
PlayerId player(std::uint64_t id) { return *PlayerId::make(id); }

// Without an owner the ship belongs to a station, which the identity word shows as owner number 0.
SceneChange appeared(std::uint64_t id, std::optional<std::uint64_t> owner = {}, std::uint16_t class_id = 0,
                     Team team = Team::Alpha) {
  proto::Owner o = proto::owner::Station{};
  if (owner) o = proto::owner::Player{player(*owner)};
  return ShipAppeared{{ship(id), ClassId{class_id}, team, o, *proto::NonZeroU16::make(1)}};
}

// The quaternion (0, 0, 0, 1) is the identity rotation. The position is in grid units, 128 of
// which make one metre.
vey_shader_common::MotionSegment segment(int x) {
  vey_shader_common::MotionSegment s{};
  s.orientation = *vey_shader_common::Orientation::round(vey_shader_common::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  s.position = {x, 0, 0};
  return s;
}

// The same tick serves as the tick of the change and as the start of its motion segment.
SceneChange moved(std::uint64_t id, Tick tick, int x = 0) { return ShipMoved{ship(id), tick, {tick, segment(x)}}; }
SceneChange gone(std::uint64_t id) { return ShipGone{ship_end::Ended{}, ship(id), 1}; }
// The rotation has unit length, 0.36 + 0.64 = 1, and its unequal parts show a mix-up of
// components.
SceneChange placed(PropId id, KindId kind, int x = 0) { return PlacedSet{id, kind, {0.0f, 0.0f, 0.6f, 0.8f}, {x, 1, 2}}; }

// Pairs the rows with the change lists they fill. The lists grow over successive apply calls, so a
// test clears them before the step it wants to look at.
struct Rows {
  SceneRows rows;
  SceneRows::Changed changed;
  // The invariants are checked once after the whole batch, not between its changes, and each
  // broken one is reported as a separate failure. The render fraction is fixed at 0.25, which the
  // smoothing test relies on.
  void apply(std::initializer_list<SceneChange> changes, std::uint32_t tick = 100) {
    for (const SceneChange& c : changes) rows.apply(tick, 0.25f, c, changed);
    for (const std::string& b : broken_invariants(rows)) ADD_FAILURE() << b;
  }
  // Needs a ship that has a row, as the lookup is dereferenced unchecked.
  std::uint32_t row_of(std::uint64_t id) const { return rows.ship(ship(id))->index; }
};

// Reads four bytes at a byte offset through memcpy, which works whatever the type of the field
// there. The offset plus 4 must stay within the row.
template <class Row>
std::uint32_t word_at(const Row& row, std::size_t byte) {
  std::uint32_t word = 0;
  std::memcpy(&word, reinterpret_cast<const std::byte*>(&row) + byte, 4);
  return word;
}

TEST(SceneRows, EmptyRowsReadAsTheIdentityRotation) {
  const ShipRow ship_row = empty_ship_row();
  const PlacedRow placed_row = empty_placed_row();
  // An empty ship row is not all zeros: the word at byte 60 holds 3. Code that empties a row must
  // therefore assign empty_ship_row() and not zero the memory.
  for (std::size_t byte = 0; byte < sizeof(ShipRow); byte += 4)
    EXPECT_EQ(word_at(ship_row, byte), byte == 60 ? 3u : 0u) << byte;
  // Byte 28 is the fourth rotation component, after 12 bytes of position, 4 of kind word and three
  // floats; 0x3F800000 is 1.0f.
  for (std::size_t byte = 0; byte < sizeof(PlacedRow); byte += 4)
    EXPECT_EQ(word_at(placed_row, byte), byte == 28 ? 0x3F800000u : 0u) << byte;
}

TEST(SceneRows, AFreedRowIsTheNextOneTakenAndIsEmptiedAndCleared) {
  Rows r;
  // Rows are handed out from 0 in order of appearance, so ship 2 sits in row 1. It is moved so
  // that its row has contents to be emptied.
  r.apply({appeared(1), appeared(2), appeared(3), appeared(4), moved(2, 90, 640)});
  EXPECT_EQ(r.row_of(2), 1u);
  r.changed.clear();
  r.apply({gone(2)});
  EXPECT_FALSE(r.rows.ship(ship(2)));
  // A freed row is listed both as cleared and as a changed ship row, and its contents go back to
  // the empty row.
  EXPECT_EQ(r.changed.cleared, std::vector<std::uint32_t>{1});
  EXPECT_EQ(r.changed.ships, std::vector<std::uint32_t>{1});
  EXPECT_TRUE(testing::same_row(r.rows.ship_rows()[1], empty_ship_row()));
  r.apply({appeared(5)});
  EXPECT_EQ(r.row_of(5), 1u);
  EXPECT_EQ(r.rows.ship_rows().size(), 4u);
  // The most recently freed row goes first.
  r.apply({gone(1), gone(3), appeared(6), appeared(7), appeared(8)});
  // Ship 1 frees row 0 and then ship 3 frees row 2, so ship 6 takes 2 and ship 7 takes 0. No free
  // row is left for ship 8, which adds row 4.
  EXPECT_EQ(r.row_of(6), 2u);
  EXPECT_EQ(r.row_of(7), 0u);
  EXPECT_EQ(r.row_of(8), 4u);
}

TEST(SceneRows, ChangesForShipsWithoutARowAndASecondAppearanceChangeNothing) {
  Rows r;
  r.apply({appeared(1, 7, 3, Team::Bravo), moved(1, 90)});
  const ShipRow before = r.rows.ship_rows()[0];
  const ShipState state = r.rows.ship_states()[0];
  r.changed.clear();
  // The second appearance of ship 1 brings another owner, class and team, so any part of it that
  // was applied would show below.
  r.apply({moved(9, 95, 1280), gone(9), appeared(1, 8, 4, Team::Alpha), PlacedRemoved{5}});
  EXPECT_TRUE(r.changed.ships.empty() && r.changed.placed.empty() && r.changed.cleared.empty());
  EXPECT_TRUE(testing::same_row(r.rows.ship_rows()[0], before));
  EXPECT_EQ(r.rows.ship_states()[0], state);
  // An ignored appearance must not use up an owner number, so player 8 has none.
  EXPECT_FALSE(r.rows.owner_number(player(8)));
}

TEST(SceneRows, TheIdentityWordHoldsClassTeamAndOwnerNumber) {
  Rows r;
  r.apply({appeared(1, 40, 5, Team::Bravo), appeared(2, 41, 6), appeared(3, std::nullopt, 7, Team::Bravo),
           appeared(4, 40, 8), moved(1, 90)});
  struct Case {
    std::uint64_t ship;
    std::uint32_t identity;
  };
  // The class is in the low 16 bits, the team in bit 16 and the owner number from bit 17 up.
  // Owners are numbered from 1 in order of appearance: 40 gets 1 and 41 gets 2, station ships have
  // 0, and ship 4 shares number 1 with ship 1.
  for (const Case c : {Case{1, 5u | 1u << 16 | 1u << 17}, Case{2, 6u | 2u << 17}, Case{3, 7u | 1u << 16},
                       Case{4, 8u | 1u << 17}}) {
    EXPECT_EQ(r.rows.ship_states()[r.row_of(c.ship)].identity_word, c.identity) << c.ship;
  }
  EXPECT_EQ(r.rows.ship(ship(1))->row.identity_word, 5u | 1u << 16 | 1u << 17);
  EXPECT_EQ(r.rows.owner_number(player(41)), 2u);
}

TEST(SceneRows, The32767thOwnerAndEveryLaterOneShareTheLastNumber) {
  SceneRows rows;
  SceneRows::Changed changed;
  // Uses SceneRows directly, since the Rows helper would check all invariants after every one of
  // the 32770 changes. Above bit 17 there is room for 15 bits, so 32767 is the highest number;
  // 32768 shifted by 17 would wrap to 0, the station's number.
  for (std::uint64_t owner = 1; owner <= 32770; ++owner) rows.apply(1, 0.0f, appeared(owner, owner), changed);
  for (const auto& [owner, number] : std::initializer_list<std::pair<std::uint64_t, std::uint32_t>>{
           {1, 1}, {32766, 32766}, {32767, 32767}, {32768, 32767}, {32770, 32767}}) {
    EXPECT_EQ(rows.owner_number(player(owner)), number) << owner;
    // Each ship appeared in turn and none left, so the ship of owner n is in row n - 1.
    EXPECT_EQ(rows.ship_states()[owner - 1].identity_word >> 17, number) << owner;
  }
  EXPECT_TRUE(broken_invariants(rows).empty());
}

TEST(SceneRows, AClassModelReachesMovingRowsAtOnceAndAppearedRowsWithTheirFirstMotion) {
  Rows r;
  r.apply({appeared(1, std::nullopt, 2), appeared(2, std::nullopt, 2), appeared(3, std::nullopt, 4), moved(2, 90)});
  // A ship whose class has no model yet gets kind word 0. With a model the word is the kind plus
  // one, so kind 11 gives 12 and 0 stays free to mean no kind.
  EXPECT_EQ(r.rows.ship(ship(2))->row.kind_word, 0u);
  r.changed.clear();
  r.apply({ClassModel{11, ClassId{2}}});
  EXPECT_EQ(r.changed.ships, std::vector<std::uint32_t>{1}) << "only the moving row of the class";
  EXPECT_EQ(r.rows.ship(ship(2))->row.kind_word, 12u);
  // Ship 1 has appeared but not moved, so its row stays empty and is not counted until its first
  // motion.
  EXPECT_TRUE(testing::same_row(r.rows.ship(ship(1))->row, empty_ship_row()));
  EXPECT_EQ(r.rows.kind_counts(), (std::map<KindId, std::uint32_t>{{11, 1}}));
  r.apply({moved(1, 91)});
  EXPECT_EQ(r.rows.ship(ship(1))->row.kind_word, 12u);
  EXPECT_EQ(r.rows.kind_counts(), (std::map<KindId, std::uint32_t>{{11, 2}}));
  // Re-kinding moves the counts; a gone ship's row leaves them.
  r.apply({ClassModel{20, ClassId{2}}, gone(1)});
  // Both ships go from kind 11 to 20 and then one leaves. The map is compared whole, so a kind
  // whose count falls to zero must be erased, not kept with a 0.
  EXPECT_EQ(r.rows.kind_counts(), (std::map<KindId, std::uint32_t>{{20, 1}}));
  EXPECT_EQ(r.rows.class_kind(ClassId{2}), 20u);
  EXPECT_FALSE(r.rows.class_kind(ClassId{4}));
}

TEST(SceneRows, AMovedShipBlendsFromWhereItWasDrawnOnlyOnceItHasARow) {
  Rows r;
  r.apply({appeared(1), moved(1, 90, 0)}, 100);
  const ShipRow first = r.rows.ship(ship(1))->row;
  EXPECT_EQ(first.start_tick, 90u);
  EXPECT_EQ(first.live, 1u);
  EXPECT_EQ(first.smoothing_tick, 0u) << "the first motion starts without a previous row";
  r.apply({moved(1, 101, 128)}, 101);
  const ShipRow second = r.rows.ship(ship(1))->row;
  EXPECT_EQ(second.position.x, 128);
  // The smoothing starts at the tick and fraction passed to apply, 101 and 0.25.
  EXPECT_EQ(second.smoothing_tick, 101u);
  EXPECT_FLOAT_EQ(second.smoothing_fraction, 0.25f);
  // The ship was drawn at 0 and its new segment starts at 128 units, so the offset is 1 m long.
  // Only its size is checked, not its sign.
  EXPECT_FLOAT_EQ(std::abs(second.smoothing_offset.x), 1.0f) << "drawn at x = 0 m, now starting at 1 m";
}

TEST(SceneRows, PlacedObjectsKeepTheirRowAndAFreedOneIsReused) {
  Rows r;
  // The fixed object takes row 0 and counts as kind 3, as its kind word is 4. Object 70 therefore
  // starts at row 1.
  r.rows.add_fixed_placed(PlacedRow{{5, 5, 5}, 4, {0.0f, 0.0f, 0.0f, 1.0f}, 2.0f, {}});
  r.apply({placed(70, 3, 10)});
  EXPECT_EQ(r.rows.placed_index().at(70), 1u);
  r.apply({placed(70, 6, 20)});
  ASSERT_EQ(r.rows.placed_rows().size(), 2u) << "the same object keeps its row";
  const PlacedRow& row = r.rows.placed_rows()[1];
  EXPECT_EQ(row.position, (vey_shader_common::GridPos{20, 1, 2}));
  EXPECT_EQ(row.kind_word, 7u);
  EXPECT_EQ(row.rotation[2], 0.6f);
  EXPECT_EQ(row.scale, 1.0f);
  EXPECT_EQ(r.rows.kind_counts(), (std::map<KindId, std::uint32_t>{{3, 1}, {6, 1}}));
  r.apply({PlacedRemoved{70}, placed(71, 6)});
  EXPECT_EQ(r.rows.placed_index().at(71), 1u);
  // The second removal must do nothing. If row 1 were put on the free list twice, two later
  // objects would be given the same row.
  r.apply({PlacedRemoved{71}, PlacedRemoved{71}});
  EXPECT_EQ(r.rows.free_placed().size(), 1u);
  EXPECT_EQ(r.rows.kind_counts(), (std::map<KindId, std::uint32_t>{{3, 1}}));
}

// Changes about a few ships, classes and objects in random order, with every variant the rows
// ignore among them.
TEST(SceneRows, RandomChangeStreamsKeepTheInvariants) {
  // Fixed seeds let a failing stream be run again, and the failure text gives the seed and the
  // change at which it broke.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 random(seed);
    const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    SceneRows rows;
    SceneRows::Changed changed;
    for (int i = 0; i < 2000; ++i) {
      // Only 12 ships, 5 owners, 4 classes and 6 objects are used, so repeated appearances,
      // removals of absent things and reuse of rows come up often.
      const std::uint64_t id = 1 + pick(12);
      // Stays in place when pick gives 8, feeding the rows a change they ignore.
      SceneChange change = MissileBurnout{*MissileId::make(1), 1};
      switch (pick(9)) {
        case 0:
        case 1: change = appeared(id, pick(3) ? std::optional<std::uint64_t>(1 + pick(5)) : std::nullopt,
                                  static_cast<std::uint16_t>(pick(4)), pick(2) ? Team::Alpha : Team::Bravo);
          break;
        case 2:
        case 3: change = moved(id, 100 + static_cast<Tick>(i), static_cast<int>(pick(4096)) - 2048); break;
        case 4: change = gone(id); break;
        case 5: change = ClassModel{pick(5), ClassId{static_cast<std::uint16_t>(pick(4))}}; break;
        case 6: change = placed(pick(6), pick(5), static_cast<int>(pick(100))); break;
        case 7: change = PlacedRemoved{pick(6)}; break;
        default: break;
      }
      rows.apply(100 + static_cast<std::uint32_t>(i), 0.5f, change, changed);
      // Checked after each change, so the first one that breaks a rule is the one reported.
      const auto broken = broken_invariants(rows);
      ASSERT_TRUE(broken.empty()) << "seed " << seed << " change " << i << ": " << broken.front();
    }
    // Guards against streams that pass because they hardly created any rows.
    EXPECT_GT(rows.ship_rows().size(), 4u);
  }
}

}  // namespace
}  // namespace vey_render::scene
