// The per-view clip frame: resolving near objects in a scene and packing their bands.
#include "vey-render/src/view/clip.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "vey-render/tests/support/specials.hpp"

namespace vey_render::view {
namespace {

using vey_render::testing::kNan;
using vey_render::testing::kInf;

// A scene of ship rows (by ship id) and placed rows, each with an optional model kind.
struct FakeScene : ClipScene {
  // The row count is held apart from the ship map, so a test can map a ship to a row at or past
  // the count.
  std::uint32_t rows = 0;
  std::map<std::uint64_t, std::uint32_t> ships;
  // A row missing from this map and a row mapped to nullopt both read as having no model.
  std::map<std::uint32_t, std::optional<KindId>> ship_kinds;
  std::vector<std::optional<KindId>> placed;

  std::uint32_t ship_rows() const override { return rows; }
  std::optional<std::uint32_t> ship_row(std::uint64_t ship) const override {
    const auto it = ships.find(ship);
    return it == ships.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<KindId> ship_kind(std::uint32_t row) const override {
    const auto it = ship_kinds.find(row);
    return it == ship_kinds.end() ? std::nullopt : it->second;
  }
  std::optional<KindId> placed_kind(std::uint32_t index) const override {
    return index < placed.size() ? placed[index] : std::nullopt;
  }
};

// The kind tables' mount groups, until the kind tables answer for themselves.
struct FakeGroups : MountGroups {
  // A kind without an entry has no mount groups, so a test lists just the kinds that need some.
  std::map<KindId, std::vector<KindId>> groups;
  std::vector<KindId> groups_of(KindId kind) const override {
    const auto it = groups.find(kind);
    return it == groups.end() ? std::vector<KindId>{} : it->second;
  }
};

// A ship is identified by its id and a rock by its index; the field the other kind uses stays 0.
NearObject ship(std::uint64_t id, float d) { return {NearKind::Ship, 0, id, d}; }
NearObject rock(std::uint32_t index, float d) { return {NearKind::Rock, index, 0, d}; }

// Band A 5..15 m and band B 10..20 m at an orbit distance of 10 m.
constexpr std::array<float, 6> kClip{0.5f, 1.5f, 0.7f, 2.0f, 1.0f, 0.9f};

// Both objects are valid here, so the empty frame can come from the orbit inputs alone. The first
// two cases vary the count at a good distance: 0 and 2 are refused, and 1 is the value the later
// tests use. The others keep 1 and vary the distance, which must be finite and above zero.
TEST(ClipFrame, NotOrbitingOrABadDistanceGivesTheEmptyFrame) {
  const FakeGroups groups;
  const std::array<std::optional<Resolved>, 2> objects{Resolved{3, 7, 10.0f}, Resolved{4, 8, 12.0f}};
  struct Case {
    std::uint32_t orbiting;
    float distance;
  };
  for (const auto c : {Case{0, 10.0f}, Case{2, 10.0f}, Case{1, kInf}, Case{1, 0.0f}, Case{1, kNan}, Case{1, -3.0f}}) {
    const auto frame = ClipFrame::at(kClip, c.orbiting, c.distance, objects, groups);
    EXPECT_TRUE(frame.kinds.empty()) << c.orbiting << " " << c.distance;
    // A first of 0xFFFFFFFF marks a slot without an object; row 0 is a valid row and couldn't
    // serve.
    EXPECT_EQ(frame.near_a.first, 0xFFFFFFFFu);
    EXPECT_EQ(frame.near_a.fields, 0u);
    EXPECT_EQ(frame.near_b.first, 0xFFFFFFFFu);
    EXPECT_EQ(frame.near_b.fields, 0u);
    EXPECT_EQ(frame.near_m, 0.0f);
    EXPECT_EQ(frame.inverse_span, 0.0f);
    EXPECT_EQ(frame.clip_2, 0.0f);
    EXPECT_EQ(frame.clip_5, 0.0f);
  }
}

// near_a and near_b are the two objects, not the two bands: each packs its fraction of both. The A
// fraction rises with distance and the B fraction falls. Each is clamped to 0..1 and scaled to
// 0..127, so it fits in 7 bits and the factor 128 keeps them apart. At -2 m, A is (-2-5)/10 =
// -0.7, clamped to 0, and B is (20+2)/10 = 2.2, clamped to 127.
TEST(ClipFrame, ResolvedObjectsPackTheirBandFractions) {
  const FakeGroups groups;
  struct Case {
    const char* name;
    float distance;
    std::uint32_t fields;  // a + 128 × b
  };
  const Case cases[] = {
      {"halfway into A, at the start of B", 10.0f, 64 + 128 * 127},  // (10−5)/10 = 0.5 → 64; (20−10)/10 = 1 → 127
      {"past both bands", 30.0f, 127 + 128 * 0},                     // 2.5 → 127; −1 → 0
      {"not a number", kNan, 0},
      {"inside the object", -2.0f, 0 + 128 * 127},
  };
  for (const auto& c : cases) {
    // The second object stays at 15 m in each case, so a bad first distance is seen not to disturb
    // the other slot.
    const auto frame = ClipFrame::at(kClip, 1, 10.0f, {Resolved{3, 7, c.distance}, Resolved{9, 8, 15.0f}}, groups);
    EXPECT_EQ(frame.near_a.first, 3u) << c.name;
    EXPECT_EQ(frame.near_a.fields, c.fields) << c.name;
    EXPECT_EQ(frame.near_b.first, 9u) << c.name;
    EXPECT_EQ(frame.near_b.fields, 127u + 128 * 64) << c.name;  // (15−5)/10 = 1; (20−15)/10 = 0.5
    // The outer edge of band A, 1.5 × 10 m. Both bands are 10 m wide here, hence the inverse span
    // of 1/10, while the two clip values below pass through without the orbit distance.
    EXPECT_EQ(frame.near_m, 15.0f);
    EXPECT_EQ(frame.inverse_span, 1.0f / 10.0f);
    EXPECT_EQ(frame.clip_2, 0.7f);
    EXPECT_EQ(frame.clip_5, 0.9f);
  }
  // A missing second object empties its own slot and leaves the frame valid.
  const auto one = ClipFrame::at(kClip, 1, 10.0f, {Resolved{3, 7, 10.0f}, std::nullopt}, groups);
  EXPECT_EQ(one.near_b.first, 0xFFFFFFFFu);
  EXPECT_EQ(one.near_b.fields, 0u);
}

TEST(ClipFrame, KindsAreSortedWithoutDuplicatesAndIncludeMountGroups) {
  FakeGroups groups;
  // Kind 3 arrives both as an object's own kind and as a group of 7, and 12 arrives through both
  // objects, so each must be merged to one entry.
  groups.groups[7] = {9, 3, 12};
  groups.groups[3] = {12};
  const auto frame = ClipFrame::at(kClip, 1, 10.0f, {Resolved{1, 7, 6.0f}, Resolved{2, 3, 7.0f}}, groups);
  EXPECT_EQ(frame.kinds, (std::vector<KindId>{3, 7, 9, 12}));
}

TEST(ClipFrame, ObjectsResolveToShipRowsOrRowsAfterTheShips) {
  FakeScene scene;
  scene.rows = 10;
  // Ship 102 points at row 12, past the 10 ship rows. That row does have a kind, so the row bound
  // alone must reject it.
  scene.ships = {{100, 4}, {101, 5}, {102, 12}};
  scene.ship_kinds = {{4, 21}, {5, std::nullopt}, {12, 22}};
  scene.placed = {31, std::nullopt, 33};
  EXPECT_EQ(resolve(ship(100, 2.0f), scene), (Resolved{4, 21, 2.0f}));
  EXPECT_EQ(resolve(ship(999, 2.0f), scene), std::nullopt) << "an unknown ship";
  EXPECT_EQ(resolve(ship(101, 2.0f), scene), std::nullopt) << "a row without a model";
  EXPECT_EQ(resolve(ship(102, 2.0f), scene), std::nullopt) << "a row past the ship rows";
  EXPECT_EQ(resolve(rock(2, 3.0f), scene), (Resolved{12, 33, 3.0f})) << "ship rows + index";
  EXPECT_EQ(resolve(rock(1, 3.0f), scene), std::nullopt) << "a placed row without a model";
  EXPECT_EQ(resolve(rock(7, 3.0f), scene), std::nullopt) << "past the placed rows";

  // Here 0xFFFFFFFF + 2 would wrap to 1 and name a ship's row, so the rock must be refused. Index
  // 0 still fits, as the largest row number.
  scene.rows = 0xFFFFFFFFu;
  EXPECT_EQ(resolve(rock(2, 3.0f), scene), std::nullopt) << "a row number that overflows";
  EXPECT_EQ(resolve(rock(0, 3.0f), scene), (Resolved{0xFFFFFFFFu, 31, 3.0f}));

  scene.rows = 10;
  const FakeGroups groups;
  NearObjects near;
  // The first object fails to resolve, yet the second keeps its own slot rather than moving up.
  // The rock's row is 10 + 0, and its kind is the one kind listed.
  near.first = ship(999, 1.0f);
  near.second = rock(0, 6.0f);
  const auto frame = ClipFrame::of(kClip, 1, 10.0f, near, scene, groups);
  EXPECT_EQ(frame.near_a.first, 0xFFFFFFFFu) << "the unknown ship is absent";
  EXPECT_EQ(frame.near_b.first, 10u);
  EXPECT_EQ(frame.kinds, (std::vector<KindId>{31}));
}

}  // namespace
}  // namespace vey_render::view
