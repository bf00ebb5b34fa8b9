// The overlay items, entry kind by entry kind, against the bytes that an independent Python model
// of the row layouts packs with `struct` (tests/python/overlay_items.py), and the edge cases that
// matter named one by one: targets the scene lacks, path legs, zero directions, bearing tick counts
// and the signed tick differences of a lock's progress.
#include "vey-render/src/overlay/items/items.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "vey-render/src/overlay/kept/class_tables.hpp"
#include "vey-render/tests/units/overlay/items/items_model.hpp"

namespace vey_render::overlay {
namespace {

using items_model::FixtureScene;
using items_model::ModelCase;
using vey_shader_common::OverlayItem;

// Both helpers dereference the result of make unchecked, so they are for ids that make accepts.
ShipId ship(std::uint64_t id) { return *ShipId::make(id); }
MissileId missile(std::uint64_t id) { return *MissileId::make(id); }

// Ships 101 and 102 live in rows 3 and 0 (103 has none), four placed rows, missile 501 live as
// member 7, missile 601 a held chain in chain row 2; the drawn poses lay out 10 ship rows first.
FixtureScene fixture() {
  FixtureScene scene;
  scene.ships = {{101, 3}, {102, 0}};
  scene.placed = 4;
  scene.members = {{501, 7}};
  scene.chains = {{601, 2}};
  // Larger than the two ships need, so the row offsets are easy to tell apart: placed row 0 is
  // pose 10 and member row 0 is pose 10 + 4 = 14.
  scene.ship_rows = 10;
  return scene;
}

// Three styles that cover no flag, the first flag alone and all three flags, each with a different
// colour and width so that a mixed-up field shows in the bytes.
constexpr Style kRed{0xFF4A5AFFu, 1.5f};
constexpr Style kDashed{0xE6FFFFFFu, 1.0f, true};
constexpr Style kAll{0x80112233u, 2.25f, true, true, true};

// Writes the item's bytes in memory order as lower-case hex, the high digit first: 0x4a becomes
// "4a". All of the item's bytes take part, so a value left in a field that the kind does not use
// makes the comparison fail too.
std::string hex(const OverlayItem& item) {
  static constexpr char kDigits[] = "0123456789abcdef";
  unsigned char bytes[sizeof item];
  std::memcpy(bytes, &item, sizeof item);
  std::string out;
  for (const unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Runs the code under test on one case, with the case's scene standing in for the real target
// lookups.
std::vector<OverlayItem> items_of(const ModelCase& c) {
  std::vector<OverlayItem> out;
  items::items(c.overlays, c.scene.targets(), c.scene.ship_rows, c.now, out);
  return out;
}

// One case an entry; the spoke a fixed point unless the case sets it.
ModelCase entry_case(AnchorRequest target, OverlayKind kind, view::RenderTime now = {1000, 0.0f}) {
  ModelCase c{fixture(), now, {}};
  c.overlays.entries.push_back({std::move(target), std::move(kind)});
  return c;
}

// Sends all cases to the script in one run and compares item by item. The ASSERT lines guard the
// indexing after them, but they leave only this function, so the calling test still goes on to its
// own checks.
void expect_model_agrees(const std::vector<ModelCase>& cases) {
  const items_model::ModelOut model = items_model::model_of(cases);
  ASSERT_EQ(model.items.size(), cases.size()) << "the Python model failed";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto ours = items_of(cases[i]);
    ASSERT_EQ(ours.size(), model.items[i].size()) << "case " << i;
    for (std::size_t k = 0; k < ours.size(); ++k) EXPECT_EQ(hex(ours[k]), model.items[i][k]) << "case " << i << ", item " << k;
  }
}

// Each kind of lookup is tried with a target it finds and one it lacks: four placed rows make
// index 3 the last valid one, and missile 501 is a live member but not a chain.
TEST(OverlayItems, EveryTargetKindResolvesAndTargetsTheSceneLacksMakeNoItem) {
  const entry::DropLine drop{kRed};
  const std::vector<ModelCase> cases{
      entry_case(target::Fixed{{-5, 1 << 20, 7}}, drop), entry_case(target::Ship{ship(101)}, drop),
      entry_case(target::Ship{ship(102)}, drop),         entry_case(target::Ship{ship(103)}, drop),
      entry_case(target::Placed{3}, drop),               entry_case(target::Placed{4}, drop),
      entry_case(target::Missile{missile(501)}, drop),   entry_case(target::Missile{missile(502)}, drop),
      entry_case(target::Chain{missile(601)}, drop),     entry_case(target::Chain{missile(501)}, drop),
  };
  expect_model_agrees(cases);
  const std::vector<std::size_t> counts{1, 1, 1, 0, 1, 0, 1, 0, 1, 0};
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(items_of(cases[i]).size(), counts[i]) << "case " << i;
  // Placed rows follow the ship rows, live missiles the placed rows; a chain names its row in word 2.
  EXPECT_EQ(items_of(cases[4])[0].anchor.words[1], 13u);
  // 10 ship rows + 4 placed rows + member row 7 = 21, just as placed row 3 above is 10 + 3 = 13.
  EXPECT_EQ(items_of(cases[6])[0].anchor.words[1], 21u);
  // Word 0 tells the sort of anchor. These tests expect 0 for none, 1 for a ship, 2 for a fixed
  // point and 3 for a chain.
  EXPECT_EQ(items_of(cases[8])[0].anchor.words[0], 3u);
  EXPECT_EQ(items_of(cases[8])[0].anchor.words[2], 2u);
}

// Checked by the model alone. The three rings differ in normal, style, radius and code at once, so
// a swapped pair of fields cannot go unseen.
TEST(OverlayItems, RingsCarryTheirNormalRadiusAndArrowCode) {
  expect_model_agrees({
      entry_case(target::Ship{ship(101)}, entry::Ring{{0.0f, 1.0f, 0.0f}, kRed, 250.0f, 0}),
      entry_case(target::Ship{ship(101)}, entry::Ring{{0.6f, 0.0f, -0.8f}, kDashed, 1.0e6f, 2}),
      entry_case(target::Fixed{}, entry::Ring{{0.0f, 0.0f, 1.0f}, kAll, 0.5f, 7}),
  });
}

TEST(OverlayItems, ScreenRingsCarryRadiusAndMargin) {
  expect_model_agrees({
      entry_case(target::Ship{ship(102)}, entry::ScreenRing{kAll, 16.0f, 8.0f}),
      entry_case(target::Ship{ship(102)}, entry::ScreenRing{kRed, 6.0f, 0.0f}),
  });
}

// A missing first target drops the whole item, but a missing second target does not: the line to
// ship 103 is still made, with an anchor of kind 0 at its far end.
TEST(OverlayItems, LinesReachTheirSecondTargetOrAnEmptyAnchor) {
  const std::vector<ModelCase> cases{
      entry_case(target::Ship{ship(101)}, entry::Line{target::Ship{ship(102)}, kRed, 1500.0f}),
      entry_case(target::Ship{ship(101)}, entry::Line{target::Fixed{{1, 2, 3}}, kDashed, 0.0f}),
      entry_case(target::Ship{ship(101)}, entry::Line{target::Ship{ship(103)}, kRed, 0.0f}),
  };
  expect_model_agrees(cases);
  EXPECT_EQ(items_of(cases[2])[0].second_anchor.words[0], 0u) << "a second target not in the scene";
}

// The directions cover both limits of the length. {3, 4, 0} has length 5 and becomes {0.6, 0.8,
// 0}. 2.0e15 squares to 4e30, which a float can hold but which is over the limit, and 1.0e-30
// squares to 1e-60, which is below the smallest float and becomes 0.
TEST(OverlayItems, ArrowsAreNormalisedOrZero) {
  const std::vector<ModelCase> cases{
      entry_case(target::Ship{ship(101)}, entry::Arrow{{3.0f, 4.0f, 0.0f}, kRed, 40.0f}),
      entry_case(target::Ship{ship(101)}, entry::Arrow{{0.0f, 0.0f, 0.0f}, kRed, 40.0f}),
      entry_case(target::Ship{ship(101)}, entry::Arrow{{2.0e15f, 0.0f, 0.0f}, kRed, 40.0f}),
      entry_case(target::Ship{ship(101)}, entry::Arrow{{1.0e-30f, 0.0f, 0.0f}, kRed, 40.0f}),
      entry_case(target::Ship{ship(101)}, entry::Arrow{{-0.3f, 0.1f, 2.0f}, kAll, 1.0f}),
  };
  expect_model_agrees(cases);
  const OverlayItem zero = items_of(cases[1])[0];
  EXPECT_EQ(zero.item_kind, 4u);
  EXPECT_EQ(zero.values[0], 0.0f);
  EXPECT_EQ(zero.values[1], 0.0f);
  EXPECT_EQ(zero.values[2], 0.0f);
  EXPECT_EQ(items_of(cases[0])[0].values[1], 0.8f);
  EXPECT_EQ(items_of(cases[2])[0].values[0], 0.0f) << "a squared length of 1e30 or more";
  EXPECT_EQ(items_of(cases[3])[0].values[0], 0.0f) << "a squared length that rounds to 0";
}

// The three points give the legs ship to 100, 100 to 200 and 200 to 300 along x. For the empty
// path and the path from a ship outside the scene, the model's item count is the check.
TEST(OverlayItems, APathGivesOneLegAPoint) {
  const std::vector<GridPos> points{{100, 0, 0}, {200, 50, 0}, {300, 50, -9}};
  const std::vector<ModelCase> cases{
      entry_case(target::Ship{ship(101)}, entry::Path{points, kDashed}),
      entry_case(target::Ship{ship(101)}, entry::Path{{}, kDashed}),
      entry_case(target::Ship{ship(103)}, entry::Path{points, kDashed}),
  };
  expect_model_agrees(cases);
  const auto legs = items_of(cases[0]);
  ASSERT_EQ(legs.size(), 3u);
  EXPECT_EQ(legs[0].anchor.words[0], 1u) << "the first leg starts at the ship";
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(legs[i].item_kind, 3u);
    EXPECT_EQ(legs[i].second_anchor.words[0], 2u);
    EXPECT_EQ(legs[i].second_anchor.signed_words[0], points[i].x);
    if (i > 0) {
      // Compared as raw bytes, so that each later leg starts at exactly the anchor where the one
      // before it ended and the path has no gaps.
      EXPECT_EQ(std::memcmp(&legs[i].anchor, &legs[i - 1].second_anchor, sizeof(legs[i].anchor)), 0);
    }
  }
}

// Five styles times four kinds make twenty cases, with the kinds of one style next to each other.
TEST(OverlayItems, StyleOnlyKindsCarryTheirStyleFlagsAsBits) {
  std::vector<ModelCase> cases;
  for (const Style& style : {kRed, kDashed, kAll, Style{0, 1.0f, false, true}, Style{0, 1.0f, false, false, true}}) {
    cases.push_back(entry_case(target::Ship{ship(101)}, entry::DropLine{style}));
    cases.push_back(entry_case(target::Ship{ship(101)}, entry::Halo{style}));
    cases.push_back(entry_case(target::Ship{ship(101)}, entry::Pointers{style}));
    cases.push_back(entry_case(target::Ship{ship(101)}, entry::Badge{style}));
  }
  expect_model_agrees(cases);
  // Case 8 is the third style, kAll, with its first kind: 2 * 4 + 0 = 8. Its three flags each set
  // one bit, 1 + 2 + 4 = 7.
  EXPECT_EQ(items_of(cases[8])[0].style.word_2, 7u);
}

TEST(OverlayItems, DotsCarryTheirSizeAndAnOptionalCross) {
  const std::vector<ModelCase> cases{
      entry_case(target::Fixed{{8, 8, 8}}, entry::Dot{kRed, 7.0f, std::nullopt}),
      entry_case(target::Fixed{{8, 8, 8}}, entry::Dot{kRed, 4.0f, 2.5f}),
  };
  expect_model_agrees(cases);
  // The flag 4 tells a dot with a cross from one without.
  EXPECT_EQ(items_of(cases[1])[0].item_flags, 4u);
}

// The flag sits above the low four bits: 0, 1 and 255 become 0, 16 and 4080, clear of the 4 of a
// dot's cross and the 8 of a held lock.
TEST(OverlayItems, ChevronsCarryTheirFlagTimesSixteen) {
  expect_model_agrees({
      entry_case(target::Ship{ship(101)}, entry::Chevron{kRed, 0}),
      entry_case(target::Ship{ship(101)}, entry::Chevron{kRed, 1}),
      entry_case(target::Ship{ship(101)}, entry::Chevron{kRed, 255}),
  });
}

// The model has to answer this case with an empty list, not leave it out, or the case counts would
// differ.
TEST(OverlayItems, HologramRequestsMakeNoItem) {
  const ModelCase c = entry_case(target::Ship{ship(101)}, entry::Hologram{3, {0, 0, 0, 1}, kRed});
  expect_model_agrees({c});
  EXPECT_TRUE(items_of(c).empty());
}

// Lock progress over signed tick differences: (start, end) at a render time of tick 1000.
TEST(OverlayItems, LocksCarryTheirProgressOrTheHeldMark) {
  // No times means a lock already held, which reads as full progress with flag 8; locks in the
  // making have no flag, even at progress 1.
  struct Case {
    std::optional<LockTimes> making;
    float progress;
    std::uint32_t flags;
  };
  const view::RenderTime now{1000, 0.5f};
  // Progress is (now - start) / (end - start), held within 0 and 1, with now at 1000.5. The eighth
  // row gives 0.75 / 2 = 0.375, and the seventh 0.75 / 0.5 = 1.5, cut to 1. The last two rows
  // would come out the other way round with unsigned ticks: a start one tick ahead would look long
  // past and give 1, and an end one tick before the start would look like a huge span and give
  // nearly 0.
  const std::vector<Case> table{
      {std::nullopt, 1.0f, 8},                              // held
      {LockTimes{{990, 0.0f}, {1010, 0.0f}}, 0.525f, 0},   // 10.5 of 20 ticks
      {LockTimes{{1000, 0.5f}, {1000, 0.5f}}, 1.0f, 0},    // end = start
      {LockTimes{{1010, 0.0f}, {1000, 0.0f}}, 1.0f, 0},    // end before start
      {LockTimes{{1001, 0.0f}, {1100, 0.0f}}, 0.0f, 0},    // start after now
      {LockTimes{{900, 0.0f}, {950, 0.25f}}, 1.0f, 0},     // made already
      {LockTimes{{999, 0.75f}, {1000, 0.25f}}, 1.0f, 0},   // fractions alone
      {LockTimes{{999, 0.75f}, {1001, 0.75f}}, 0.375f, 0},
      // Far apart, the differences stay signed: a start one tick after now is still ahead of it,
      // and an end at 2^64 − 1 is one tick before a start at 0.
      {LockTimes{{1001, 0.0f}, {1001 + (1ull << 62), 0.0f}}, 0.0f, 0},
      {LockTimes{{0, 0.0f}, {~0ull, 0.0f}}, 1.0f, 0},
  };
  std::vector<ModelCase> cases;
  for (const Case& row : table) cases.push_back(entry_case(target::Ship{ship(102)}, entry::Lock{kRed, row.making}, now));
  expect_model_agrees(cases);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const OverlayItem item = items_of(cases[i])[0];
    EXPECT_EQ(item.item_kind, 9u);
    // The expected values are decimal literals, so they are compared with a small tolerance; the
    // exact bits are covered by the model.
    EXPECT_FLOAT_EQ(item.progress, table[i].progress) << "case " << i;
    EXPECT_EQ(item.item_flags, table[i].flags) << "case " << i;
  }
}

// Rings and bearing ticks surround the spoke point after the entries; an unresolved spoke gives none.
TEST(OverlayItems, RangeRingsAndBearingTicksFollowTheEntries) {
  // Every case has one halo and two rings, so the differences in item count come from the spoke
  // and the bearing step alone.
  const auto spoke_case = [](AnchorRequest spoke, std::optional<BearingTicks> bearings) {
    ModelCase c = entry_case(target::Ship{ship(101)}, entry::Halo{kRed});
    c.overlays.spoke = std::move(spoke);
    c.overlays.rings = {{200.0f, Style{0x33F1EFECu, 1.0f}}, {1200.0f, kAll}};
    c.overlays.bearings = bearings;
    return c;
  };
  const std::vector<ModelCase> cases{
      spoke_case(target::Ship{ship(102)}, BearingTicks{0, 50.0f, 600.0f}),
      spoke_case(target::Ship{ship(102)}, BearingTicks{45, 50.0f, 600.0f}),
      spoke_case(target::Fixed{{0, 0, 0}}, BearingTicks{7, 0.5f, 6.0f}),
      spoke_case(target::Fixed{{0, 0, 0}}, std::nullopt),
      spoke_case(target::Ship{ship(103)}, BearingTicks{45, 50.0f, 600.0f}),
  };
  expect_model_agrees(cases);
  // One halo and two rings make 3. A step of 0 adds no ticks, 45 degrees adds 360 / 45 = 8, and 7
  // degrees adds 52, from 0 to 51 * 7 = 357. With ship 103 as the spoke only the halo is left.
  const std::vector<std::size_t> counts{3, 3 + 8, 3 + 52, 3, 1};
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(items_of(cases[i]).size(), counts[i]) << "case " << i;
  const auto seven = items_of(cases[2]);
  EXPECT_FLOAT_EQ(seven.back().values[0], float(std::sin(357.0 * M_PI / 180.0))) << "the last tick at 357°";
  // The case gives the ticks no style, so this colour comes from the code under test.
  EXPECT_EQ(seven.back().style.word_1, 0x0DFFFFFFu);
  // Item 0 is the halo, so item 1 is the first ring; its normal points along y.
  EXPECT_EQ(seven[1].values[1], 1.0f) << "range rings lie in the horizontal plane";
}

// All kinds together keep list order, and a lone model agrees on the run as a whole.
TEST(OverlayItems, EntriesKeepTheirListOrder) {
  ModelCase c{fixture(), {1000, 0.0f}, {}};
  c.overlays.entries = {
      {target::Ship{ship(101)}, entry::Badge{kRed}},
      {target::Ship{ship(103)}, entry::Halo{kRed}},
      {target::Ship{ship(102)}, entry::Path{{{1, 1, 1}, {2, 2, 2}}, kRed}},
      {target::Ship{ship(102)}, entry::Lock{kRed, std::nullopt}},
      {target::Chain{missile(601)}, entry::Pointers{kAll}},
  };
  expect_model_agrees({c});
  const auto out = items_of(c);
  std::vector<std::uint32_t> kinds;
  for (const OverlayItem& item : out) kinds.push_back(item.item_kind);
  // Five entries make five items, but not one each: the halo on the absent ship 103 drops out and
  // the path of two points gives two legs in its place.
  EXPECT_EQ(kinds, (std::vector<std::uint32_t>{11, 3, 3, 9, 8}));
}

// The class tables against the model: none, one with an outline of 20 points (16 kept), one
// without an outline, and a class number given twice (the last row wins, both outlines stay).
TEST(OverlayClassTables, MatchTheModelWithBuiltInsFirstAndOutlinesCutAt16) {
  std::vector<std::array<float, 2>> twenty;
  // Every point is different, so the bytes show which 16 of the 20 were kept and in what order.
  for (int i = 0; i < 20; ++i) twenty.push_back({float(i), -0.5f * float(i)});
  const std::vector<std::vector<ClassMark>> lists{
      {},
      {{twenty, 9.0f, 2, 1}},
      {{std::nullopt, 6.5f, 0, 0}, {std::vector<std::array<float, 2>>{{1, 2}, {3, 4}, {5, 6}}, 7.0f, 4, 3}},
      {{std::vector<std::array<float, 2>>{{1, 1}}, 3.0f, 1, 0}, {std::vector<std::array<float, 2>>{{2, 2}}, 4.0f, 1, 2}},
  };
  // No item cases are sent, so only the class lists are answered.
  const items_model::ModelOut model = items_model::model_of({}, lists);
  ASSERT_EQ(model.classes.size(), lists.size()) << "the Python model failed";
  const auto hex_of = [](std::span<const std::byte> bytes) {
    std::string out;
    // The width of two keeps the leading zero, so 0x0a gives "0a" and the string lines up with the
    // script's.
    for (const std::byte b : bytes) out += fmt::format("{:02x}", unsigned(b));
    return out;
  };
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const items::ClassTables tables = items::class_tables(lists[i]);
    EXPECT_EQ(hex_of(std::as_bytes(std::span(tables.points))), model.classes[i].first) << "list " << i;
    EXPECT_EQ(hex_of(std::as_bytes(std::span(tables.rows))), model.classes[i].second) << "list " << i;
  }
  EXPECT_TRUE(items::class_tables(lists[0]).rows.empty());
  // 19 built-in points come first, then the 16 kept from the outline of 20.
  EXPECT_EQ(items::class_tables(lists[1]).points.size(), 19u + 16u);
  // Rows are indexed by class number, so a single mark for class 2 needs rows 0, 1 and 2.
  EXPECT_EQ(items::class_tables(lists[1]).rows.size(), 3u);
  EXPECT_EQ(items::class_tables(lists[1]).rows[0].size, 5.0f) << "a class without a mark reads the default";
}

}  // namespace
}  // namespace vey_render::overlay
