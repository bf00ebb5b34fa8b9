// Ship motion on the GPU (lavapipe) against the same source compiled as C++.
#include <gtest/gtest.h>

#include <cmath>

#include "shader-common/tests/gpu/agreement.hpp"

namespace vey_shader_common::testing {
namespace {

// sin and cos on the GPU are not correctly rounded, and their error grows with the argument
// (about 1e-5 at a few hundred radians on lavapipe): quaternions of turns that short agree to
// 2e-6, those of segments evaluated up to 20 s later to 1e-4, up to 300 s later to 1e-3.
const float kQuaternionTolerance = 2e-6f;
const float kLongTurnTolerance = 1e-4f;
const std::uint32_t kOrientationWords = 0xFu << 28;

MotionSegment random_segment(Inputs& in) {
  MotionSegment s{};
  s.orientation = *Orientation::round(in.unit_quaternion());
  s.position = GridPos{in.integer(-kGridLimit, kGridLimit), in.integer(-1 << 20, 1 << 20), in.integer(-100, 100)};
  s.velocity = {in.integer(-65535, 65535), in.integer(-6000, 6000), in.integer(-60, 60)};
  s.acceleration = {in.integer(-65535, 65535), in.integer(-2000, 2000), in.integer(-20, 20)};
  s.angular_velocity = {in.integer(-4095, 4095), in.integer(-400, 400), in.integer(-4, 4)};
  s.angular_acceleration = {in.integer(-32767, 32767), in.integer(-3000, 3000), in.integer(-3, 3)};
  return s;
}

CaseBuilder& segment_words(CaseBuilder& b, const MotionSegment& s) {
  b.i(s.orientation.components[0]).i(s.orientation.components[1]).i(s.orientation.components[2]);
  b.u(s.orientation.largest).i(s.position.x).i(s.position.y).i(s.position.z);
  b.i(s.velocity.x).i(s.velocity.y).i(s.velocity.z).i(s.acceleration.x).i(s.acceleration.y).i(s.acceleration.z);
  b.i(s.angular_velocity.x).i(s.angular_velocity.y).i(s.angular_velocity.z);
  return b.i(s.angular_acceleration.x).i(s.angular_acceleration.y).i(s.angular_acceleration.z);
}

// Whether a rounded orientation component could come out one step apart on the two sides: the
// unrounded value lies near a tie, or two components nearly tie for the largest.
bool near_an_orientation_tie(vec4 q) {
  const float len = std::sqrt(((q.x * q.x + q.y * q.y) + q.z * q.z) + q.w * q.w);
  float magnitudes[4];
  for (int i = 0; i < 4; ++i) {
    const float scaled = std::fabs(q[i] / len * kOrientationScale);
    if (std::fabs(scaled - std::floor(scaled) - 0.5f) < 0.02f) return true;
    magnitudes[i] = std::fabs(q[i]);
  }
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      if (std::fabs(magnitudes[i] - magnitudes[j]) < 1e-5f) return true;
  return false;
}

TEST(MotionOnGpu, PositionsAndVelocitiesMatchBitForBit) {
  Inputs in(10);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 4000; ++n) {
    CaseBuilder b(kOpSegmentAt);
    segment_words(b, random_segment(in)).f(in.uniform(0.0f, n % 2 ? 2.0f : 300.0f));
    cases.push_back(b.done());
  }
  expect_agreement(cases, {kOrientationWords, 1e-3f});
}

TEST(MotionOnGpu, NextSegmentsAreTheSameIntegers) {
  Inputs in(11);
  std::vector<KernelIn> cases;
  int refusals = 0;
  while (cases.size() < 3000) {
    const MotionSegment seg = random_segment(in);
    const uint ticks = std::uint32_t(in.integer(0, cases.size() % 3 ? 40 : 400));
    const auto sample = seg.at(float(ticks) / 20.0f);
    if (sample && near_an_orientation_tie(sample->orientation)) continue;
    refusals += !seg.next(ticks, {}, {}).has_value();
    CaseBuilder b(kOpSegmentNext);
    segment_words(b, seg).u(ticks).i(in.integer(-65535, 65535)).i(7).i(-7).i(in.integer(-32767, 32767)).i(0).i(1);
    cases.push_back(b.done());
  }
  EXPECT_GT(refusals, 100);  // both outcomes are exercised
  expect_agreement(cases, {kOrientationWords, kLongTurnTolerance});
}

TEST(MotionOnGpu, RotationHelpersAgree) {
  Inputs in(12);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 3000; ++n) {
    const vec4 q = in.unit_quaternion();
    const vec3 f = vec3(in.uniform(-1, 1), in.uniform(-1, 1), in.uniform(-1, 1));
    const vec3 forward = f / std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    const vec3 up = dorsal_for(forward, q, 0.0f);
    cases.push_back(CaseBuilder(kOpRotations).v4(q).v3(forward).v4(in.unit_quaternion()).v3(up)
                        .f(in.uniform(-3.2f, 3.2f)).done());
  }
  // rotate, the product and the normalisation are exact; attitude and the basis rule too. The
  // rolled up direction and turned go through sin and cos.
  expect_agreement(cases, {kOrientationWords | (0x7u << 22), kQuaternionTolerance});
}

}  // namespace
}  // namespace vey_shader_common::testing
