/*
 * Pins the trail helpers to hand-worked numbers. The tests are independent and keep no shared
 * state: each feeds literal inputs, or a small row or view built on the spot, to one helper and
 * compares the result. Exact equality is used where the arithmetic is exact in float, and a small
 * tolerance where a root or a sine comes in.
 */
#include "shader-common/src/trails.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "shader-common/tests/expect_near.hpp"

namespace vey_shader_common {
namespace {

using testing::expect_near;

TEST(TrailSeed, MatchesTheHashWorkedOutInPython) {
  // Python's arbitrary-precision integers masked to 32 bits after each step.
  EXPECT_EQ(trail_seed(0, 0), 1356194571u);
  EXPECT_EQ(trail_seed(1, 60), 1137559088u);
  EXPECT_EQ(trail_seed(4095, 123456789), 3717608666u);
  EXPECT_EQ(trail_seed(0xFFFFFFFFu, 0xFFFFFFFFu), 2046451150u);
}

TEST(TrailOctahedral, AxesLandOnTheirPairsAndEveryDirectionComesBack) {
  // The pair lets EXPECT_EQ compare both coordinates exactly in one go.
  const auto pair = [](vec3 d) {
    const vec2 p = trail_octahedral(d);
    return std::pair(p.x, p.y);
  };
  EXPECT_EQ(pair(vec3(0, 1, 0)), std::pair(0.5f, 0.5f));
  EXPECT_EQ(pair(vec3(1, 0, 0)), std::pair(1.0f, 0.5f));
  EXPECT_EQ(pair(vec3(0, 0, -1)), std::pair(0.5f, 0.0f));
  EXPECT_EQ(pair(vec3(0, -1, 0)), std::pair(1.0f, 1.0f)) << "the fold counts a zero sign as +1";
  EXPECT_EQ(trail_direction(0.0f, 0.0f), vec3(0, 0, 0)) << "(0, 0) is no direction";
  EXPECT_EQ(pair(vec3(0, 0, 0)), std::pair(0.0f, 0.0f)) << "and no direction is (0, 0)";
  // Angle b runs from -11 to 10.89 radians, well past a quarter turn both ways, so the sweep
  // covers both hemispheres and crosses the fold many times.
  for (int i = 0; i < 200; ++i) {
    const float a = 0.37f * float(i);
    const float b = 0.11f * float(i) - 11.0f;
    const vec3 d = unit_or_zero(vec3(std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b)));
    const vec2 p = trail_octahedral(d);
    expect_near(trail_direction(p.x, p.y), d, 2e-6f);
  }
}

TEST(TrailMotorFactor, ByPhase) {
  MissileFlight f{};
  f.boost_acceleration = 200.0f;
  f.cruise_acceleration = 50.0f;
  f.rise_acceleration = 20.0f;
  // Phase 0 gives rise over boost, 20 / 200 = 0.1, and phase 2 gives cruise over boost, 50 / 200 =
  // 0.25.
  EXPECT_EQ(trail_motor_factor(0, f), 0.1f);
  EXPECT_EQ(trail_motor_factor(1, f), 1.0f);
  EXPECT_EQ(trail_motor_factor(2, f), 0.25f);
  EXPECT_EQ(trail_motor_factor(3, f), 1.0f);
  EXPECT_EQ(trail_motor_factor(4, f), 0.0f);
  EXPECT_EQ(trail_motor_factor(7, f), 0.0f);
  f.boost_acceleration = 0.0f;
  EXPECT_EQ(trail_motor_factor(0, f), 0.0f) << "no division by a boost that is not positive";
  EXPECT_EQ(trail_motor_factor(2, f), 0.0f);
  EXPECT_EQ(trail_motor_factor(1, f), 1.0f);
}

TEST(TrailMotionAt, AheadMovesOnBehindWalksBackAtMostOneStep) {
  MissileRow r{};
  // The grid has 128 steps to the metre, so x = 1280 is 10 m and one tick at 20 m/s adds 128
  // steps.
  r.position = GridPos{1280, 0, -640};
  r.row_tick = 100;
  r.velocity = float3_of(vec3(20.0f, 0.0f, 0.0f));  // 1 m a tick
  r.step_offset = float3_of(vec3(-1.0f, 0.0f, 0.5f));
  EXPECT_EQ(trail_motion_at(r, 100, 0.0f), (GridPos{1280, 0, -640}));
  EXPECT_EQ(trail_motion_at(r, 102, 0.5f), (GridPos{1280 + 320, 0, -640})) << "2.5 ticks on";
  EXPECT_EQ(trail_motion_at(r, 99, 0.5f), (GridPos{1280 - 64, 0, -640 + 32})) << "half a step back";
  EXPECT_EQ(trail_motion_at(r, 90, 0.0f), (GridPos{1280 - 128, 0, -640 + 64})) << "one step back, no further";
  // Ten ticks add 1280 steps, which would pass 2^30 from here.
  r.position = GridPos{(1 << 30) - 10, 0, 0};
  EXPECT_EQ(trail_motion_at(r, 110, 0.0f), r.position) << "a move off the grid keeps the row's position";
}

TEST(TrailNozzle, TurnsPlusXOntoTheVelocity) {
  const vec3 nozzle(-2.0f, 0.5f, 0.0f);
  expect_near(trail_nozzle(nozzle, vec3(0, 0, 0)), nozzle);
  expect_near(trail_nozzle(nozzle, vec3(30, 0, 0)), nozzle);
  // Plus x turns onto plus z, so the -2 moves to z while the height of 0.5 stays.
  expect_near(trail_nozzle(nozzle, vec3(0, 0, 5)), vec3(0.0f, 0.5f, -2.0f));
  expect_near(trail_nozzle(nozzle, vec3(0, 7, 0)), vec3(-0.5f, 0.0f, 0.0f) + vec3(0, -2.0f, 0));
  expect_near(trail_nozzle(nozzle, vec3(-4, 0, 0)), vec3(2.0f, 0.5f, 0.0f));
  // Any turn keeps the length.
  EXPECT_NEAR(length3(trail_nozzle(nozzle, vec3(1, 2, 3))), length3(nozzle), 1e-6f);
}

TEST(TrailBucket, LargerOnScreenRanksHigherAndOffScreenIsZero) {
  const View v = View::make({}, vec4(0, 0, 0, 1), 0, 0, 1.0f, 1280.0f, 720.0f, 0.5f);
  const float scale = v.projection_scale();
  // 3 × scale / distance = 2^(b − 31) at the bucket's lower edge.
  const float d20 = 3.0f * scale / std::exp2(20.0f - 31.0f) * 0.999f;
  // The factor 0.999 puts the point just inside bucket 20, and twice the distance halves the size
  // and drops one bucket. Visible points are held to 1 to 31, which leaves 0 to mean off screen.
  EXPECT_EQ(trail_bucket(v.view_projection, vec3(0, 0, -d20)), 20u);
  EXPECT_EQ(trail_bucket(v.view_projection, vec3(0, 0, -d20 * 2.0f)), 19u);
  EXPECT_EQ(trail_bucket(v.view_projection, vec3(0, 0, -1e12f)), 1u);
  EXPECT_EQ(trail_bucket(v.view_projection, vec3(0, 0, -1e-3f)), 31u);
  EXPECT_EQ(trail_bucket(v.view_projection, vec3(0, 0, 10.0f)), 0u) << "behind the eye";
  EXPECT_EQ(trail_bucket(v.view_projection, vec3(1000.0f, 0, -10.0f)), 0u) << "beside the view";
}

}  // namespace
}  // namespace vey_shader_common
