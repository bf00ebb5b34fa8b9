/*
 * Checks missile flight from launch to terminal phase with numbers that can be followed by hand.
 * The first tests cover the parts in isolation: launch state, the launcher's keep-out ellipsoid,
 * and the burns that null sideways motion, bend around the launcher and hold off from its shield.
 * The Cruise tests then run guide for single ticks, and the last test chains launch and step over
 * 400 ticks. Positions are grid integers at 128 to the metre, a tick is 0.05 s, and guide and step
 * return true on failure.
 */
#include "shader-common/src/missile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "shader-common/tests/expect_near.hpp"
#include "shader-common/tests/flight_fixture.hpp"

namespace vey_shader_common {
namespace {

using testing::expect_near;

// The guidance records in 32-bit words, as the GPU's missile pass holds them.
static_assert(sizeof(KeepOut) == 19 * 4);
static_assert(sizeof(RelativeMotion) == 13 * 4);

// Returned by value, so a test may change its copy without affecting another test.
MissileFlight flight() { return vey_shader_common::testing::test_flight(); }

// The keep-out axes are 5% larger than the body, the same margin KeepOut::at applies. The centre
// is relative to the missile, as is the target offset it is used with.
KeepOut sphere_at(vec3 centre, float radius) {
  KeepOut k{};
  k.orientation = vec4(0, 0, 0, 1);
  k.centre = centre;
  k.semi_axes = vec3(radius);
  k.keep_axes = vec3(radius * 1.05f);
  return k;
}

// Everything not set here is zero, so missile and target are at rest. The offset points from the
// missile to the target.
RelativeMotion at_rest_towards(vec3 offset) {
  RelativeMotion r{};
  r.offset = offset;
  r.window_left_s = 1.0f;
  return r;
}

TEST(MissileFlightWindow, IsRiseAndBoostInTicks) {
  MissileFlight f = flight();
  // 0.5 s of rise is 10 ticks and the boost is the other 40.
  EXPECT_EQ(window_ticks(f), 50u);
  f.rise_s = 0.025f;  // 0.5 ticks rounds to 0
  EXPECT_EQ(window_ticks(f), 40u);
}

TEST(LaunchCellOf, TurnsTheBodyXAxis) {
  const float h = 0.70710677f;
  struct Case {
    vec4 q;
    vec3 direction;
  };
  // The quaternions are x, y, z, w. The second is a quarter turn about +z, taking +x to +y; the
  // third a quarter turn about −y, taking +x to +z. The position must pass through untouched.
  const Case cases[] = {
      {vec4(0, 0, 0, 1), vec3(1, 0, 0)},
      {vec4(0, 0, h, h), vec3(0, 1, 0)},
      {vec4(0, -h, 0, h), vec3(0, 0, 1)},
      {vec4(0, 0, 1, 0), vec3(-1, 0, 0)},
  };
  for (const Case& c : cases) {
    const LaunchCell cell = LaunchCell::of(vec3(1, 2, 3), c.q);
    expect_near(vec3_of(cell.direction), c.direction, 1e-6f);
    EXPECT_EQ(vec3_of(cell.position), vec3(1, 2, 3));
  }
}

TEST(Launch, WrapAxesWithoutAHint) {
  const MotionSegment ship{{{0, 0, 0}, 3u}, {1000, 2000, 3000}, {}, {}, {}, {}};
  const struct {
    vec3 direction;
    vec3 wrap;
  } cases[] = {{vec3(1, 0, 0), vec3(0, 0, 1)}, {vec3(0, 1, 0), vec3(1, 0, 0)}, {vec3(0, 0, 1), vec3(-1, 0, 0)}};
  // A zero hint leaves the axis to the cell direction alone. The expected axes equal the direction
  // crossed with +y, or with +z when the direction is +y itself, where crossing with +y would give
  // zero.
  for (const auto& c : cases) {
    const LaunchCell cell{float3_of(vec3(0)), float3_of(c.direction)};
    const auto launched = launch(10, ship, 30, cell, vec3(10, 5, 5), flight(), 400.0f, vec4(0));
    ASSERT_TRUE(launched);
    EXPECT_EQ(vec3_of(launched->second.wrap_axis), c.wrap);
    EXPECT_EQ(vec3_of(launched->second.semi_axes), vec3(10, 5, 5));
  }
  // A usable hint decides the axis.
  const LaunchCell cell{float3_of(vec3(0)), float3_of(vec3(1, 0, 0))};
  // The axis is the direction crossed with the hint: +x × +z = −y, where without a hint the same
  // cell gives +z.
  const auto hinted = launch(10, ship, 30, cell, vec3(10, 5, 5), flight(), 400.0f, vec4(0, 0, 1, 99));
  EXPECT_EQ(vec3_of(hinted->second.wrap_axis), vec3(0, -1, 0));
}

TEST(Launch, StartsTheMissileAtTheCellWithTheEjectionSpeed) {
  // A ship turned a quarter about z, moving at 2 m/s along x and turning at 0.25 rad/s about z.
  const MotionSegment ship{*Orientation::round(vec4(0, 0, 0.70710677f, 0.70710677f)), {0, 0, 0}, {128, 0, 0},
                           {},
                           {0, 0, 1024},
                           {}};
  MissileFlight f = flight();
  f.eject_mps = 5.0f;
  const LaunchCell cell{float3_of(vec3(4, 0, 0)), float3_of(vec3(1, 0, 0))};
  const auto launched = launch(100, ship, 100, cell, vec3(10, 5, 5), f, 400.0f, vec4(0));
  ASSERT_TRUE(launched);
  const MissileState& m = launched->first;
  EXPECT_EQ(m.position, (GridPos{0, 512, 0}));  // the cell 4 m along body +x, which points to +y
  // Exit from 4 m along +x to the 10 × 1.071 surface: 6.71 m in 0.5 s less 20 m/s² × 0.125 s².
  const float speed = (10.0f * 1.05f * 1.02f - 4.0f - 0.5f * 20.0f * 0.25f) / 0.5f;
  // The ship adds its own 2 m/s along x, and its turning adds 0.25 rad/s × 4 m = 1 m/s along −x at
  // the cell. Along y the speed needed to get out is 4.21 / 0.5 = 8.42 m/s, which wins over the
  // ejection speed of 5 m/s.
  expect_near(vec3_of(m.velocity), vec3(2.0f - 1.0f, speed, 0), 2e-5f);
  EXPECT_EQ(m.phase, kPhaseRise);
  EXPECT_EQ(m.fuel, 400.0f);
  EXPECT_EQ(m.launch_tick, 100u);
  EXPECT_EQ(m.expiry_tick, 1300u);
  EXPECT_EQ(launched->second.position, ship.position);

  // Deep inside a long body, with a small ejection speed: fast enough to leave in the rise time,
  // never above 250 m/s.
  const MotionSegment still{{{0, 0, 0}, 3u}, {}, {}, {}, {}, {}};
  const LaunchCell centre{float3_of(vec3(0)), float3_of(vec3(1, 0, 0))};
  f.eject_mps = 1.0f;
  f.rise_acceleration = 0.0f;
  f.rise_s = 1.0f;
  // From the centre, the way out is 100 × 1.05 × 1.02 = 107.1 m, to be covered in 1 s without
  // acceleration.
  EXPECT_NEAR(launch(0, still, 0, centre, vec3(100, 10, 10), f, 1, vec4(0))->first.velocity.x, 107.1f, 1e-3f);
  f.rise_s = 0.25f;
  // The same 107.1 m in 0.25 s would need 428.4 m/s, so the cap of 250 applies.
  EXPECT_EQ(launch(0, still, 0, centre, vec3(100, 10, 10), f, 1, vec4(0))->first.velocity.x, 250.0f);
  f.rise_s = 0.0f;
  // With no rise time there is nothing to divide by, and the plain ejection speed of 1 m/s is
  // used.
  EXPECT_EQ(launch(0, still, 0, centre, vec3(100, 10, 10), f, 1, vec4(0))->first.velocity.x, 1.0f);

  // The ship starts on the grid limit and moves outwards at 1 m/s. After 20 ticks it would be 1 m
  // past the limit, so there is no position to launch from.
  const MotionSegment edge{{{0, 0, 0}, 3u}, {kGridLimit, 0, 0}, {64, 0, 0}, {}, {}, {}};
  EXPECT_FALSE(launch(0, edge, 20, centre, vec3(1), f, 1, vec4(0)).has_value());
}

TEST(TargetOut, GrowsFromTheSurfaceToTwentyFiveMetresOutside) {
  KeepOut k = sphere_at(vec3(0), 10);
  k.keep_axes = vec3(10.5f, 21.0f, 31.5f);
  EXPECT_EQ(target_out(k, at_rest_towards(vec3(5, 0, 0))), 0.0f);
  // The keep-out surface is at 10.5 m along x, so 23 m is 12.5 m outside it, half of the 25 m
  // ramp.
  EXPECT_NEAR(target_out(k, at_rest_towards(vec3(23, 0, 0))), 0.5f, 1e-6f);
  EXPECT_EQ(target_out(k, at_rest_towards(vec3(35.5f, 0, 0))), 1.0f);
  EXPECT_EQ(target_out(k, at_rest_towards(vec3(0, 0, 900))), 1.0f);
}

TEST(KeepOutAt, MovesAndTurnsTheLauncherOnFromTheLaunch) {
  LaunchState ls{};
  ls.orientation = float4_of(vec4(0, 0, 0, 1));
  ls.position = GridPos{1280, 0, 0};
  ls.velocity = float3_of(vec3(0, 4, 0));
  ls.angular_velocity = float3_of(vec3(0, 0, 3.1415927f));
  ls.semi_axes = float3_of(vec3(10, 20, 30));
  MissileState m{};
  m.position = GridPos{0, 128, 0};
  const KeepOut k = KeepOut::at(ls, m, 10);  // half a second later
  // The launcher is 10 m away along x. Along y it has moved 4 m/s × 0.5 s = 2 m, less the
  // missile's own 1 m.
  expect_near(k.centre, vec3(10, -1 + 2, 0), 0.0f);
  EXPECT_NEAR(k.orientation.z, std::sin(3.1415927f / 4), 1e-6f);  // a quarter turn about z
  expect_near(k.keep_axes, vec3(10.5f, 21, 31.5f), 2e-6f);
  // 5 m from the centre is well within the 31.5 m axis along z, so a target there gives 0.
  EXPECT_EQ(k.target_out(at_rest_towards(k.centre + vec3(0, 0, 5))), 0.0f);
}

TEST(NullBurn, StraightAtTheTargetOrNullingSidewaysMotion) {
  expect_near(null_burn(vec3(100, 0, 0), vec3(-30, 0, 0), 50, 1), vec3(50, 0, 0), 0.0f);
  // Sideways 10 m/s relative to the target: 10 m/s² against it, the rest along the line of sight.
  expect_near(null_burn(vec3(100, 0, 0), vec3(0, 10, 0), 50, 1), vec3(std::sqrt(2400.0f), 10, 0), 1e-5f);
  // More than the budget: all of it sideways.
  expect_near(null_burn(vec3(100, 0, 0), vec3(0, -80, 0), 50, 1), vec3(0, -50, 0), 1e-5f);
  // A zero offset has no direction; the burn must come out as zero and not as NaN.
  expect_near(null_burn(vec3(0), vec3(0), 50, 1), vec3(0), 0.0f);
}

TEST(WrapBurn, BendsAroundTheLauncherInTheWay) {
  // The launcher lies between the missile at the origin and the target 300 m away along −x, so the
  // straight burn would pass through it.
  const KeepOut k = sphere_at(vec3(-20, 0, 0), 10);
  const RelativeMotion behind = at_rest_towards(vec3(-300, 0, 0));
  const struct {
    float o;
    // Both burns keep the full 50 m/s²; only their direction changes, and o = 0.5 bends it less
    // than o = 1.
    vec3 burn;
  } cases[] = {{1.0f, vec3(-41.717f, 27.563f, 0)}, {0.5f, vec3(-44.69f, 22.423f, 0)}};
  for (const auto& c : cases) {
    bool shaped = false;
    expect_near(wrap_burn(behind, k, vec3(0, 0, 1), flight(), shaped, c.o), c.burn, 0.005f);
    EXPECT_TRUE(shaped);
  }
  // Clear of the launcher: the plain burn, and the flag left alone.
  bool shaped = false;
  // The line to the target passes 12 m from the launcher's centre, outside the 10.5 m keep-out
  // radius.
  const vec3 clear = wrap_burn(at_rest_towards(vec3(300, 0, 0)), sphere_at(vec3(0, 0, -12), 10), vec3(0, 0, 1),
                               flight(), shaped, 1.0f);
  EXPECT_EQ(clear, vec3(50, 0, 0));
  EXPECT_FALSE(shaped);
  // o = 0: the plain burn straight at the target, through the launcher.
  EXPECT_EQ(wrap_burn(behind, k, vec3(0, 0, 1), flight(), shaped, 0.0f), vec3(-50, 0, 0));
}

TEST(ShieldFilter, StopsTheApproachTenMetresOut) {
  const KeepOut k = sphere_at(vec3(30, 0, 0), 10);
  RelativeMotion closing = at_rest_towards(vec3(300, 0, 0));
  closing.missile_velocity = vec3(50, 0, 0);
  // Closing at 50 m/s, the forward burn is fully reversed at o = 1 and becomes −37.5 at o = 0.5.
  // From rest it is only halved, since there is no speed to take off yet.
  const struct {
    RelativeMotion rel;
    float o;
    vec3 burn;
  } cases[] = {
      {closing, 1.0f, vec3(-50, 0, 0)},
      {closing, 0.5f, vec3(-37.5f, 0, 0)},
      {at_rest_towards(vec3(300, 0, 0)), 1.0f, vec3(25, 0, 0)},
  };
  for (const auto& c : cases) {
    bool shaped = false;
    expect_near(shield_filter(vec3(50, 0, 0), c.rel, k, shaped, c.o, 50.0f), c.burn, 1e-4f);
    EXPECT_TRUE(shaped);
  }
  bool shaped = false;
  // With o = 0 the filter does nothing, even though the same approach is fully reversed at o = 1.
  EXPECT_EQ(shield_filter(vec3(50, 0, 0), closing, k, shaped, 0.0f, 50.0f), vec3(50, 0, 0));
  // At rest and already burning away from it.
  EXPECT_EQ(shield_filter(vec3(-50, 0, 0), at_rest_towards(vec3(300, 0, 0)), k, shaped, 1.0f, 50.0f),
            vec3(-50, 0, 0));
  EXPECT_FALSE(shaped);
}

// A missile in cruise 1 km from a target at rest, flying at it.
struct Cruise : ::testing::Test {
  // The fixture is built anew for each test, so changes to the missile or flight values do not
  // carry over.
  MissileFlight f = flight();
  MissileState m{kPhaseCruise, {0, 0, 0}, {100, 0, 0}, 300.0f, 0u, 1200u};
  TargetMotion target{0u, MotionSegment{{{0, 0, 0}, 3u}, {128000, 0, 0}, {}, {}, {}, {}}};
};

TEST_F(Cruise, BurnsAlongTheVelocityAndSpendsFuel) {
  EXPECT_FALSE(guide(m, f, target, std::nullopt, 100));
  // 30 m/s² forward less 0.1/s drag on 100 m/s: 20 m/s², over 0.05 s.
  EXPECT_EQ(m.velocity.x, 101.0f);
  EXPECT_EQ(m.position.x, 646);  // 101 × 0.05 × 128 = 646.4
  // 30 m/s² for 0.05 s costs 1.5 m/s of fuel; drag costs none.
  EXPECT_NEAR(m.fuel, 298.5f, 1e-4f);
  EXPECT_EQ(m.phase, kPhaseCruise);
}

TEST_F(Cruise, ABurnBeyondTheFuelIsCutAndSpendsTheMissile) {
  // A full tick would need 1.5 m/s, so the burn is cut to the 0.5 left.
  m.fuel = 0.5f;
  EXPECT_FALSE(guide(m, f, target, std::nullopt, 100));
  EXPECT_NEAR(m.velocity.x, 100.0f + 0.5f - 0.5f, 1e-5f);  // 0.5 m/s of thrust, 0.5 m/s of drag
  EXPECT_EQ(m.fuel, 0.0f);
  EXPECT_EQ(m.phase, kPhaseSpent);
  EXPECT_EQ(m.expiry_tick, 140u);  // tick + 2 s
  m.fuel = 0.0f;
}

TEST_F(Cruise, AGoneTargetSpendsItAndItCoastsInAStraightLine) {
  m.expiry_tick = 120u;
  EXPECT_FALSE(guide(m, f, std::nullopt, std::nullopt, 100));
  EXPECT_EQ(m.phase, kPhaseSpent);
  EXPECT_EQ(m.expiry_tick, 120u);  // already earlier than tick + 2 s
  // The target is given again here, but a spent missile must not take up guidance once more.
  for (uint tick = 101; tick < 111; ++tick) EXPECT_FALSE(guide(m, f, target, std::nullopt, tick));
  EXPECT_EQ(m.velocity.x, 100.0f);
  // Eleven ticks in all, the first call included, at 100 m/s × 0.05 s × 128 = 640 units each.
  // Neither drag nor thrust changes the speed.
  EXPECT_EQ(m.position.x, 11 * 640);
  EXPECT_EQ(m.fuel, 300.0f);
}

TEST_F(Cruise, WithinTwiceTheFuzeOnlyDragActs) {
  m.position = GridPos{128000 - 1279, 0, 0};  // 9.99 m short
  EXPECT_FALSE(guide(m, f, target, std::nullopt, 100));
  EXPECT_EQ(m.velocity.x, 100.0f + (100.0f * -0.1f) * 0.05f);
  EXPECT_EQ(m.fuel, 300.0f);
  // The phase still changes to terminal in the tick where thrust stops.
  EXPECT_EQ(m.phase, kPhaseTerminal);
}

TEST_F(Cruise, FailuresLeaveTheMissileUnchanged) {
  const MissileState before = m;
  // The target starts on the grid limit at tick 0 and moves outwards, so by tick 100 its position
  // can no longer be represented.
  const TargetMotion off_grid{0u, MotionSegment{{{0, 0, 0}, 3u}, {kGridLimit, 0, 0}, {64, 0, 0}, {}, {}, {}}};
  EXPECT_TRUE(guide(m, f, off_grid, std::nullopt, 100));
  // Only 100 units remain before the limit, while one tick of flight covers about 640.
  m.position.x = kGridLimit - 100;
  const MissileState edge = m;
  EXPECT_TRUE(guide(m, f, target, std::nullopt, 100));
  // Compares every byte, so a failure that had already written the velocity, fuel or phase would
  // be caught.
  EXPECT_EQ(std::memcmp(&m, &edge, sizeof m), 0);
  m = before;
  m.velocity = float3_of(vec3(std::nanf(""), 0, 0));
  EXPECT_TRUE(guide(m, f, target, std::nullopt, 100));
}

TEST(MissileStep, PhasesMoveForwardWithAgeAndRange) {
  MissileFlight f = flight();
  const MotionSegment ship{{{0, 0, 0}, 3u}, {0, 0, 0}, {}, {}, {}, {}};
  const LaunchCell cell{float3_of(vec3(0, 0, 0)), float3_of(vec3(0, 1, 0))};
  auto launched = launch(0, ship, 0, cell, vec3(10, 5, 5), f, 2000.0f, vec4(0));
  ASSERT_TRUE(launched);
  // Copies the pair into two locals: step changes the missile from tick to tick, while the
  // launcher's state stays as it was at launch.
  auto [m, ls] = *launched;
  // The target 3 km straight up, at rest.
  const TargetMotion target{0u, MotionSegment{{{0, 0, 0}, 3u}, {0, 384000, 0}, {}, {}, {}, {}}};
  // Records a phase only when it changes, so a step back or an early end to the flight would
  // appear as an extra entry in the comparison below.
  std::vector<uint> phases;
  bool ever_shaped = false;
  for (uint tick = 1; tick <= 400; ++tick) {
    bool shaped = false;
    ASSERT_FALSE(step(m, f, target, ls, tick, shaped)) << tick;
    ever_shaped = ever_shaped || shaped;
    if (phases.empty() || phases.back() != m.phase) phases.push_back(m.phase);
    // The rise lasts 0.5 s, or 10 ticks, and the boost runs to tick 50, where the window of
    // window_ticks closes.
    if (tick <= 10) {
      EXPECT_EQ(m.phase, kPhaseRise) << tick;
    } else if (tick == 11) {
      EXPECT_EQ(m.phase, kPhaseBoost);
    } else if (tick == 51) {
      EXPECT_EQ(m.phase, kPhaseCruise);
    }
  }
  EXPECT_TRUE(ever_shaped);  // the rise follows the launcher's frame
  EXPECT_EQ(phases, (std::vector<uint>{kPhaseRise, kPhaseBoost, kPhaseCruise, kPhaseTerminal}));
  // The target is 384000 units up, so after 400 ticks, or 20 s, the missile must have come within
  // 500 m of its height or passed it.
  EXPECT_GT(m.position.y, 384000 - 500 * 128);
}

}  // namespace
}  // namespace vey_shader_common
