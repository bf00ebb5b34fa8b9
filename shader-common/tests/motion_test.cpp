#include "shader-common/src/motion.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "shader-common/tests/expect_near.hpp"

namespace vey_shader_common {
namespace {

using testing::expect_near;

const Orientation kIdentity{{0, 0, 0}, 3u};

MotionSegment segment(GridPos p, Fixed<ShipVelocity> v, Fixed<ShipAcceleration> a = {},
                      Orientation o = kIdentity, Fixed<ShipAngularVelocity> w = {},
                      Fixed<ShipAngularAcceleration> alpha = {}) {
  return MotionSegment{o, p, v, a, w, alpha};
}

TEST(MotionSegmentAt, StartsWhereTheSegmentStartsAndFollowsItsAccelerations) {
  const Orientation tilted{{1000, -200, 300}, 3u};
  const MotionSegment seg = segment({10, -20, 30}, {64, -128, 32}, {256, 0, -512}, tilted, {4096, 0, -2048},
                                    {16384, 0, 0});
  const auto start = seg.at(0.0f);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->position, (GridPos{10, -20, 30}));
  EXPECT_EQ(start->velocity, vec3(1.0f, -2.0f, 0.5f));
  EXPECT_EQ(start->angular_velocity, vec3(1.0f, 0.0f, -0.5f));
  expect_near(start->orientation, tilted.get());

  // 2 s: x = 1 × 2 + 1 × 2²/2 = 4 m; y = −4 m; z = 1 − 2 × 2 = −3 m; v = (3, −2, −3.5).
  const auto later = seg.at(2.0f);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->position, (GridPos{10 + 512, -20 - 512, 30 - 384}));
  EXPECT_EQ(later->velocity, vec3(3.0f, -2.0f, -3.5f));
  EXPECT_EQ(later->angular_velocity, vec3(3.0f, 0.0f, -0.5f));
}

TEST(MotionSegmentAt, ARestingSegmentStaysPut) {
  const MotionSegment seg = segment({kGridLimit, -5, 7}, {});
  for (float t : {0.0f, 0.05f, 1.0f, 1e6f}) EXPECT_EQ(seg.at(t)->position, (GridPos{kGridLimit, -5, 7})) << t;
}

TEST(MotionSegmentAt, LeavingTheGridGivesNone) {
  const MotionSegment seg = segment({kGridLimit - 128, 0, 0}, {64, 0, 0});
  EXPECT_TRUE(seg.at(1.0f).has_value());
  EXPECT_FALSE(seg.at(1.01f).has_value());
  EXPECT_FALSE(seg.at(std::nanf("")).has_value());
}

TEST(MotionSegmentNext, ZeroTicksKeepsTheIntegersAndTakesTheNewAccelerations) {
  const vec4 q(0.1f, -0.7f, 0.2f, 0.67f);
  const auto rounded = Orientation::round(q / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w));
  ASSERT_TRUE(rounded);
  const Orientation o = *rounded;
  const MotionSegment seg = segment({1, 2, 3}, {-65535, 4, 65535}, {5, 6, 7}, o, {4095, -4095, 0}, {9, 9, 9});
  const auto next = seg.next(0, {100, 200, 300}, {-1, -2, -3});
  ASSERT_TRUE(next);
  EXPECT_EQ(next->position, seg.position);
  EXPECT_EQ(next->velocity, seg.velocity);
  EXPECT_EQ(next->angular_velocity, seg.angular_velocity);
  EXPECT_EQ(next->acceleration, (Fixed<ShipAcceleration>{100, 200, 300}));
  EXPECT_EQ(next->angular_acceleration, (Fixed<ShipAngularAcceleration>{-1, -2, -3}));
  // Rounded again from the normalised quaternion: the same rotation.
  expect_near(next->orientation.get(), o.get(), 0.0006f);
}

TEST(MotionSegmentNext, RequantisesTheStateAtTheNewStart) {
  // 1 m/s along x with 1 m/s² for 30 ticks (1.5 s): x = 1.5 + 1.125 m = 336 steps; v = 2.5 m/s.
  const MotionSegment seg = segment({0, 0, 0}, {64, 0, 0}, {256, 0, 0}, kIdentity, {0, 0, 1024});
  const auto next = seg.next(30, {}, {});
  ASSERT_TRUE(next);
  EXPECT_EQ(next->position, (GridPos{336, 0, 0}));
  EXPECT_EQ(next->velocity, (Fixed<ShipVelocity>{160, 0, 0}));
  EXPECT_EQ(next->angular_velocity, (Fixed<ShipAngularVelocity>{0, 0, 1024}));
  // A quarter turn a second about z for 1.5 s: 0.375 rad.
  const vec4 q = next->orientation.get();
  EXPECT_NEAR(q.z, std::sin(0.1875f), 0.0003f);
  EXPECT_NEAR(q.w, std::cos(0.1875f), 0.0003f);
}

TEST(MotionSegmentNext, RefusesWhatTheWireCannotCarry) {
  struct Case {
    MotionSegment seg;
    uint ticks;
    std::optional<NextError> error;
  };
  const Case cases[] = {
      // 65535 steps plus 1/256 m/s² for 1 s is 65535.25 steps: still 65535.
      {segment({}, {65535, 0, 0}, {1, 0, 0}), 20, std::nullopt},
      // For 4 s it is 65536 steps, 1024 m/s.
      {segment({}, {65535, 0, 0}, {1, 0, 0}), 80, NextError::Unrepresentable},
      {segment({}, {0, -65535, 0}, {0, -1, 0}), 80, NextError::Unrepresentable},
      {segment({}, {}, {}, kIdentity, {4095, 0, 0}, {1, 0, 0}), 1, std::nullopt},
      {segment({}, {}, {}, kIdentity, {4095, 0, 0}, {4, 0, 0}), 20, NextError::Unrepresentable},
      {segment({kGridLimit - 64, 0, 0}, {64, 0, 0}), 10, std::nullopt},
      {segment({kGridLimit - 64, 0, 0}, {64, 0, 0}), 11, NextError::OffGrid},
      // Off the grid and too fast: the position is looked at first.
      {segment({kGridLimit, 0, 0}, {65535, 0, 0}, {255, 0, 0}), 20, NextError::OffGrid},
  };
  for (const Case& c : cases) {
    const auto next = c.seg.next(c.ticks, {}, {});
    if (c.error) {
      ASSERT_FALSE(next.has_value());
      EXPECT_EQ(next.error(), *c.error);
    } else {
      EXPECT_TRUE(next.has_value());
    }
  }
}

TEST(Turned, ZeroTurnNormalisesAndAHalfTurnAboutZ) {
  expect_near(turned(vec4(0, 0, 0, 2), vec3(0)), vec4(0, 0, 0, 1), 0.0f);
  expect_near(turned(vec4(1, 2, 3, 4), vec3(0)), vec4(1, 2, 3, 4) / std::sqrt(30.0f));
  expect_near(turned(vec4(0, 0, 0, 1), vec3(0, 0, 3.1415927f)), vec4(0, 0, 1, 0));
  // The turn is applied after q, in world axes: a quarter turn about x, then a quarter about z.
  const vec4 qx(0.70710677f, 0, 0, 0.70710677f);
  const vec4 both = turned(qx, vec3(0, 0, 1.5707964f));
  expect_near(rotate(both, vec3(0, 1, 0)), vec3(0, 0, 1));   // body +y: to +z by the first turn, z stays
  expect_near(rotate(both, vec3(1, 0, 0)), vec3(0, 1, 0));   // body +x: x stays, then to +y
}

TEST(Attitude, BuildsTheRotationOfForwardAndUp) {
  expect_near(attitude(vec3(1, 0, 0), vec3(0, 1, 0)), vec4(0, 0, 0, 1), 0.0f);
  expect_near(attitude(vec3(1, 0, 0), vec3(0, 0, 1)), vec4(0.7071068f, 0, 0, 0.7071068f));
  // Every branch of the largest-term rule: the result takes +x to f and +y to u.
  const vec3 frames[][2] = {
      {vec3(-1, 0, 0), vec3(0, 1, 0)},  {vec3(0, 0, -1), vec3(0, -1, 0)}, {vec3(0, 1, 0), vec3(-1, 0, 0)},
      {vec3(-1, 0, 0), vec3(0, -1, 0)}, {vec3(0, 0.6f, 0.8f), vec3(0, -0.8f, 0.6f)},
      {vec3(0.36f, 0.48f, 0.8f), vec3(0.8f, -0.6f, 0.0f)},
  };
  for (const auto& frame : frames) {
    const vec4 q = attitude(frame[0], frame[1]);
    expect_near(rotate(q, vec3(1, 0, 0)), frame[0], 2e-6f);
    expect_near(rotate(q, vec3(0, 1, 0)), frame[1], 2e-6f);
  }
}

TEST(DorsalFor, WorldUpThenTheFallbackThenTheBasisRule) {
  const vec4 none(0, 0, 0, 1);
  expect_near(dorsal_for(vec3(0, 0, -1), none, 0.0f), vec3(0, 1, 0), 0.0f);
  expect_near(dorsal_for(vec3(0.6f, 0, 0.8f), none, 0.0f), vec3(0, 1, 0), 0.0f);
  // A tilted facing: world up made perpendicular to it.
  expect_near(dorsal_for(vec3(0, 0.6f, -0.8f), none, 0.0f), vec3(0, 0.8f, 0.6f));
  // Straight up: the fallback's up (a quarter turn about x takes +y to +z), else the basis rule.
  const vec4 pitched(0.70710677f, 0, 0, 0.70710677f);
  expect_near(dorsal_for(vec3(0, 1, 0), pitched, 0.0f), vec3(0, 0, 1));
  expect_near(dorsal_for(vec3(0, 1, 0), none, 0.0f), vec3(0, 0, -1), 0.0f);
  expect_near(dorsal_for(vec3(0, -1, 0), none, 0.0f), vec3(0, 0, 1), 0.0f);
  // The roll turns the up direction about the facing.
  expect_near(dorsal_for(vec3(1, 0, 0), none, 1.5707964f), vec3(0, 0, 1));
  expect_near(dorsal_for(vec3(0, 0, -1), none, 1.5707964f), vec3(1, 0, 0));
}

}  // namespace
}  // namespace vey_shader_common
