// The two objects nearest the eye among the picture's candidates.
#include "vey-render/src/view/near.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "vey-render/tests/support/specials.hpp"

namespace vey_render::view {
namespace {

using vey_render::testing::kNan;

using vey_asset::body::Capsule;
using vey_asset::field::FieldLayout;
using vey_asset::field::RockPlacement;
using vey_protocol::AssetName;
using vey_protocol::ShipId;
using vey_shader_common::ShipRow;

GridPos at(double x, double y = 0.0, double z = 0.0) {
  return GridPos{int(std::lround(x * 128)), int(std::lround(y * 128)), int(std::lround(z * 128))};
}
AssetName name(const char* text) { return *AssetName::make(text); }
ShipId ship(std::uint64_t id) { return *ShipId::make(id); }

NearObject rock_at(std::uint32_t index, float distance) { return NearObject{NearKind::Rock, index, 0, distance}; }
NearObject ship_at(std::uint64_t id, float distance) { return NearObject{NearKind::Ship, 0, id, distance}; }

// Balls of a given radius × the placement's scale, by name; a shape named "nan" measures NaN.
// Ship rows by id. Counts the rocks it is asked to measure.
struct Sources final : NearSources {
  std::map<std::string, float> balls;
  std::map<std::uint64_t, ShipRow> rows;
  mutable int measured = 0;

  std::optional<ShipRow> ship_row(ShipId id) const override {
    const auto row = rows.find(id.value());
    if (row == rows.end()) return std::nullopt;
    return row->second;
  }
  std::optional<float> rock_signed_m(const AssetName& shape, const RockPlacement& placement, GridPos eye) const override {
    const auto ball = balls.find(std::string(shape.text()));
    if (ball == balls.end()) return std::nullopt;
    ++measured;
    const GridPos c = placement.pose.position;
    const double d = std::hypot(double(eye.x) - c.x, double(eye.y) - c.y, double(eye.z) - c.z) / 128.0;
    return static_cast<float>(d - ball->second * placement.scale);
  }
};

// A field of rocks along +x: each (x, kind) with the kinds "ball" and "nan".
struct Field {
  FieldLayout layout{};
  std::vector<NearCandidate> candidates;
  void rock(double x, std::uint16_t kind, float sphere_radius = 10.0f) {
    candidates.emplace_back(NearRock{layout.rocks.size(), at(x), sphere_radius});
    layout.rocks.push_back(RockPlacement{kind, {at(x), vec4(0.0f, 0.0f, 0.0f, 1.0f)}, 1.0f});
  }
  Field() { layout.rock_kinds = {name("ball"), name("nan"), name("unloaded")}; }
};

// A ship row at `position` moving along +x at `speed` m/s from tick 100, turned by `rotation`.
ShipRow moving_row(GridPos position, float speed, vec4 rotation = vec4(0.0f, 0.0f, 0.0f, 1.0f)) {
  ShipRow row{};
  row.position = position;
  row.start_tick = 100;
  row.velocity = {int(speed * 64.0f), 0, 0};
  row.orientation = *vey_shader_common::Orientation::round(rotation);
  row.live = 1;
  return row;
}

TEST(NearObjects, OfferKeepsTheTwoSmallestEarlierOnTies) {
  const struct {
    std::vector<NearObject> offered;
    std::optional<NearObject> first;
    std::optional<NearObject> second;
  } cases[] = {
      {{}, std::nullopt, std::nullopt},
      {{rock_at(0, 5)}, rock_at(0, 5), std::nullopt},
      {{rock_at(0, 5), rock_at(1, 3), rock_at(2, 4)}, rock_at(1, 3), rock_at(2, 4)},
      {{rock_at(0, 3), rock_at(1, 4), rock_at(2, 5)}, rock_at(0, 3), rock_at(1, 4)},
      {{rock_at(0, 3), ship_at(9, 3)}, rock_at(0, 3), ship_at(9, 3)},
      {{rock_at(0, 1), rock_at(1, 2), ship_at(9, 2)}, rock_at(0, 1), rock_at(1, 2)},
      {{rock_at(0, 2), rock_at(1, 2), rock_at(2, 2)}, rock_at(0, 2), rock_at(1, 2)},
      {{rock_at(0, 1), rock_at(1, 1), rock_at(2, 0.5f)}, rock_at(2, 0.5f), rock_at(0, 1)},
      {{rock_at(0, 4), ship_at(9, -3)}, ship_at(9, -3), rock_at(0, 4)},
      {{rock_at(0, kNan), rock_at(1, 2)}, rock_at(1, 2), std::nullopt},
      {{rock_at(0, 2), rock_at(1, kNan), rock_at(2, kNan)}, rock_at(0, 2), std::nullopt},
      {{rock_at(0, 2), rock_at(1, std::numeric_limits<float>::infinity())}, rock_at(0, 2),
       rock_at(1, std::numeric_limits<float>::infinity())},
  };
  int index = 0;
  for (const auto& c : cases) {
    NearObjects near;
    for (const NearObject& object : c.offered) near.offer(object);
    EXPECT_EQ(near.first, c.first) << "case " << index;
    EXPECT_EQ(near.second, c.second) << "case " << index;
    ++index;
  }
}

TEST(NearObjects, RocksAreMeasuredWithinReachOfTheirSphere) {
  Field field;
  field.rock(100.0, 0);           // 0: the sphere (10 m) reaches 90 m from the eye
  field.rock(95.0, 0, 0.0f);      // 1: sphere of 0 m at 95 m
  field.rock(50.0, 2);            // 2: its shape is not loaded
  field.rock(60.0, 1);            // 3: its shape measures NaN
  field.rock(40.0, 7);            // 4: a kind the field doesn't name
  field.candidates.emplace_back(NearRock{std::size_t{1} << 32, at(1.0), 10.0f});  // an index beyond 32 bits
  field.candidates.emplace_back(NearRock{field.layout.rocks.size(), at(1.0), 10.0f});  // beyond the placements
  Sources sources;
  sources.balls = {{"ball", 5.0f}, {"nan", kNan}};

  // Reach 90 m: the sphere of rock 0 touches it; rock 1's point sphere at 95 m does not.
  auto near = NearObjects::nearest(field.candidates, sources, {at(0.0), {100, 0.0f}, 90.0f, &field.layout});
  EXPECT_EQ(near.first, rock_at(0, 95.0f));
  EXPECT_EQ(near.second, std::nullopt);
  EXPECT_EQ(sources.measured, 2) << "rocks 0 and 3; the others fail before their shape is asked";

  near = NearObjects::nearest(field.candidates, sources, {at(0.0), {100, 0.0f}, 95.0f, &field.layout});
  EXPECT_EQ(near.first, rock_at(1, 90.0f)) << "rock distances aren't held to the reach";
  EXPECT_EQ(near.second, rock_at(0, 95.0f));

  sources.measured = 0;
  near = NearObjects::nearest(field.candidates, sources, {at(0.0), {100, 0.0f}, 89.9f, &field.layout});
  EXPECT_EQ(near, NearObjects{});
  near = NearObjects::nearest(field.candidates, sources, {at(0.0), {100, 0.0f}, kNan, &field.layout});
  EXPECT_EQ(near, NearObjects{});
  near = NearObjects::nearest(field.candidates, sources, {at(0.0), {100, 0.0f}, 1000.0f, nullptr});
  EXPECT_EQ(near, NearObjects{});
  EXPECT_EQ(sources.measured, 1) << "only rock 3, whose sphere lies within 89.9 m";
}

TEST(NearObjects, ShipsAreMeasuredWhereTheyAreDrawnAtTheRenderTime) {
  const Capsule capsule{10.0f, 5.0f};  // from −15 to +15 m along the ship's x axis
  const std::vector<NearCandidate> candidates = {NearShip{ship(1), capsule}, NearShip{ship(2), capsule},
                                                 NearShip{ship(3), capsule}};
  Sources sources;
  // Ship 1 moves from 10 m to 20 m by tick 120.
  sources.rows.emplace(1, moving_row(at(10.0), 10.0f));
  // Ship 2 lies across the line of sight, 22 m away, turned a quarter about z.
  const float s = std::sin(std::numbers::pi_v<float> / 4.0f);
  sources.rows.emplace(2, moving_row(at(-22.0), 0.0f, vec4(0.0f, 0.0f, s, s)));
  // Ship 3 has no moving row.
  const NearFrom from{at(0.0), {120, 0.0f}, 20.0f, nullptr};

  auto near = NearObjects::nearest(candidates, sources, from);
  ASSERT_TRUE(near.first && near.second);
  EXPECT_EQ(near.first->ship, 1u);
  EXPECT_NEAR(near.first->distance_m, 5.0f, 1e-4f);
  EXPECT_EQ(near.second->ship, 2u);
  EXPECT_NEAR(near.second->distance_m, 17.0f, 1e-3f) << "the capsule's axis lies along y";

  // At the row's own tick ship 1's capsule holds the eye.
  near = NearObjects::nearest(candidates, sources, {at(0.0), {100, 0.0f}, 20.0f, nullptr});
  ASSERT_TRUE(near.first);
  EXPECT_EQ(near.first->ship, 1u);
  EXPECT_NEAR(near.first->distance_m, -5.0f, 1e-4f);
  // Half a tick later it has moved 0.25 m.
  near = NearObjects::nearest(candidates, sources, {at(0.0), {100, 0.5f}, 20.0f, nullptr});
  EXPECT_NEAR(near.first->distance_m, -4.75f, 1e-4f);

  // A ship is kept only while its capsule is within the reach.
  near = NearObjects::nearest(candidates, sources, {at(0.0), {120, 0.0f}, 16.0f, nullptr});
  EXPECT_EQ(near.first->ship, 1u);
  EXPECT_EQ(near.second, std::nullopt);
  near = NearObjects::nearest(candidates, sources, {at(0.0), {120, 0.0f}, 4.9f, nullptr});
  EXPECT_EQ(near, NearObjects{});
}

TEST(NearObjects, RocksAndShipsMeetInCandidateOrder) {
  Field field;
  field.rock(20.0, 0);  // a ball of 5 m: 15 m from the eye
  field.candidates.emplace_back(NearShip{ship(4), Capsule{0.0f, 5.0f}});
  field.candidates.emplace_back(NearShip{ship(5), Capsule{0.0f, 5.0f}});
  Sources sources;
  sources.balls = {{"ball", 5.0f}};
  sources.rows.emplace(4, moving_row(at(0.0, 20.0), 0.0f));  // 15 m away: a tie with the rock
  sources.rows.emplace(5, moving_row(at(-12.0), 0.0f));      // 7 m away
  const auto near = NearObjects::nearest(field.candidates, sources, {at(0.0), {100, 0.0f}, 20.0f, &field.layout});
  EXPECT_EQ(near.first, ship_at(5, 7.0f));
  EXPECT_EQ(near.second, rock_at(0, 15.0f)) << "the rock was met before the ship at the same distance";
}

}  // namespace
}  // namespace vey_render::view
