// The orbit camera's rotation and eye.
#include "vey-render/src/view/pose.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "shader-common/src/motion.hpp"

namespace vey_render::view {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A turn by `angle` about a unit axis.
vec4 about(vec3 axis, float angle) {
  // A quaternion holds the sine and cosine of half the angle, so a turn by π has s = 1 and w near
  // 0.
  const float s = std::sin(angle / 2.0f);
  return vec4(axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2.0f));
}

TEST(OrbitRotation, IsTheYawTurnAfterThePitchTurn) {
  EXPECT_EQ(orbit_rotation(0.0f, 0.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f));
  // The fixed seed draws the same angles on each run, so a failure can be repeated.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> angle(-kPi, kPi);
  for (int i = 0; i < 1000; ++i) {
    const float yaw = angle(random);
    // Halving keeps the pitch between straight down and straight up, −π/2 to π/2.
    const float pitch = angle(random) / 2.0f;
    const vec4 want = vey_shader_common::hamilton(about(vec3(0.0f, 1.0f, 0.0f), -yaw), about(vec3(1.0f, 0.0f, 0.0f), -pitch));
    const vec4 got = orbit_rotation(yaw, pitch);
    // Comparing by component also pins the sign: q and −q are the same turn, but −q would fail
    // here.
    EXPECT_NEAR(got.x, want.x, 1e-6f);
    EXPECT_NEAR(got.y, want.y, 1e-6f);
    EXPECT_NEAR(got.z, want.z, 1e-6f);
    EXPECT_NEAR(got.w, want.w, 1e-6f);
  }
}

TEST(OrbitEye, PlacesTheEyeAroundTheTarget) {
  const GridPos target{1000, -2000, 3000};
  const struct {
    float yaw;
    float pitch;
    GridPos offset;  // in steps of 1/128 m, for a distance of 10 m
  } cases[] = {
      {0.0f, 0.0f, {0, 0, 1280}},                    // on +z
      {0.0f, kPi / 2.0f, {0, 1280, 0}},              // a positive pitch raises the eye
      {kPi / 2.0f, 0.0f, {-1280, 0, 0}},             // a positive yaw moves it towards −x
      {-kPi / 2.0f, 0.0f, {1280, 0, 0}},
      {kPi / 2.0f, kPi / 4.0f, {-905, 905, 0}},      // 1280 / √2 = 905.1
      {kPi, 0.0f, {0, 0, -1280}},
  };
  for (const auto& c : cases) {
    const auto eye = orbit_eye(target, 10.0f, c.yaw, c.pitch);
    ASSERT_TRUE(eye.has_value()) << c.yaw << " " << c.pitch;
    // The match is exact in whole steps: sin(kPi) is not quite 0 in float, but over 1280 steps it
    // leaves only about 0.0001 of one.
    EXPECT_EQ(*eye, (GridPos{target.x + c.offset.x, target.y + c.offset.y, target.z + c.offset.z}))
        << c.yaw << " " << c.pitch;
  }
  EXPECT_EQ(orbit_eye(target, 0.0f, 1.0f, 0.5f), target);
}

TEST(OrbitEye, IsOutOfRangeOffTheGrid) {
  const int edge = vey_shader_common::kGridLimit - 10;
  // This yaw moves the eye towards +x: 0.05 m is 6.4 steps, within the 10 left, while the 1 m
  // below is 128 and passes the edge.
  EXPECT_TRUE(orbit_eye(GridPos{edge, 0, 0}, 0.05f, -kPi / 2.0f, 0.0f).has_value());
  EXPECT_FALSE(orbit_eye(GridPos{edge, 0, 0}, 1.0f, -kPi / 2.0f, 0.0f).has_value());
  // 1.0e7 m is 1.28e9 steps, and 2^30 is about 1.07e9.
  EXPECT_FALSE(orbit_eye(GridPos{0, 0, 0}, 1.0e7f, 0.0f, 0.0f).has_value()) << "a step of 2^30 or more";
  // NaN compares false with any bound, so a check that only rejects large values would let it
  // through.
  EXPECT_FALSE(orbit_eye(GridPos{0, 0, 0}, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f).has_value());
  // The sine and cosine of an infinite yaw are NaN, so a finite distance alone does not give an
  // eye.
  EXPECT_FALSE(orbit_eye(GridPos{0, 0, 0}, 10.0f, std::numeric_limits<float>::infinity(), 0.0f).has_value());
}

}  // namespace
}  // namespace vey_render::view
