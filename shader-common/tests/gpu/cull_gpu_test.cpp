// The cull's per-step maths on the GPU (lavapipe) against the same source compiled as C++: tier
// thresholds, sizes and fades, pose composition, turret aim and missile placement and burn.
#include <gtest/gtest.h>

#include <cmath>

#include "shader-common/tests/gpu/gpu_check.hpp"

namespace vey_shader_common::testing {
namespace {

// The agreement check under a name of this file's own (the unity build joins the test files).
void expect_cull_agreement(const std::vector<KernelIn>& cases, Comparison comparison = {}) {
  // Each differing word counts towards the failure, but only the first ten are described.
  const auto mismatches = compare_on_gpu(cases, comparison);
  for (std::size_t i = 0; i < mismatches.size() && i < 10; ++i) ADD_FAILURE() << describe(mismatches[i]);
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatching words";
}

// The calls fill words 1 to 17 in the order run_cull_tier_kernel reads them, so an argument added
// or moved here must change there too.
TEST(CullOnGpu, TierThresholdsSizesFadesAndNearWordsMatchBitForBit) {
  Inputs in(31);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 400; ++n) {
    CaseBuilder b(kOpCullTier);
    const auto mesh = std::uint32_t(in.integer(0, 3));
    // The tier count is one or two above the mesh tiers while k runs to 4 regardless, so k can lie
    // past the last tier.
    b.f(in.uniform(0.0f, 0.6f)).u(mesh).u(mesh + std::uint32_t(in.integer(1, 2))).u(std::uint32_t(in.integer(0, 4)));
    b.f(in.uniform(0.3f, 2.0f)).f(in.uniform(0.005f, 0.05f)).f(in.uniform(1.0f, 300.0f));
    b.f(n % 17 == 0 ? 0.0f : in.uniform(0.0f, 4000.0f)).f(in.uniform(0.5f, 3.0f)).u(std::uint32_t(in.integer(0, 0x3FFFF)));
    // Numbers this small make the object equal one of the two near ones in about 7 of 16 cases;
    // from a wide range near_word would almost always give 0.
    b.u(std::uint32_t(in.integer(0, 3))).u(std::uint32_t(in.integer(0, 3))).u(std::uint32_t(in.integer(0, 3)));
    // The near words have up to 20 bits, more than the 14 that near_word keeps, so its masking is
    // compared too.
    b.u(std::uint32_t(in.integer(0, 0xFFFFF))).u(std::uint32_t(in.integer(0, 0xFFFFF))).f(in.uniform(0.001f, 0.3f));
    b.f(in.uniform(100.0f, 1080.0f));
    cases.push_back(b.done());
  }
  expect_cull_agreement(cases);
}

TEST(CullOnGpu, ComposedPosesSphereCentresAndMountDirectionsMatchBitForBit) {
  Inputs in(32);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 300; ++n) {
    CaseBuilder b(kOpCullPose);
    b.v3(vec3(in.spread(4), in.spread(4), in.spread(4))).f(in.uniform(0.1f, 4.0f)).v4(in.unit_quaternion());
    b.v3(vec3(in.spread(2), in.spread(2), in.spread(2))).f(in.uniform(0.2f, 2.0f)).v4(in.unit_quaternion());
    // Every ninth extra rotation is all zeros rather than a unit quaternion; it reaches both
    // compose and aim_or_ahead.
    b.v4(n % 9 == 0 ? vec4(0, 0, 0, 0) : in.unit_quaternion());
    b.v3(vec3(in.spread(3), in.spread(3), in.spread(3))).f(in.uniform(0.1f, 4.0f));
    b.i(in.integer(-1 << 30, 1 << 30)).i(in.integer(-1 << 30, 1 << 30)).i(in.integer(-1 << 30, 1 << 30));
    b.i(in.integer(-1 << 30, 1 << 30)).i(in.integer(-1 << 30, 1 << 30)).i(in.integer(-1 << 30, 1 << 30));
    b.v3(vec3(in.spread(3), in.spread(3), in.spread(3)));
    cases.push_back(b.done());
  }
  expect_cull_agreement(cases);
}

TEST(CullOnGpu, AimStepsMatchWithinTheirSinesAndArcTangents) {
  Inputs in(33);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 300; ++n) {
    CaseBuilder b(kOpCullAim);
    b.v4(in.unit_quaternion()).u(std::uint32_t(n % 2)).v3(vec3(in.uniform(-9, 9), in.uniform(-9, 9), in.uniform(-9, 9)));
    // A half arc of 3.5 exceeds π, the turret that turns all round, so yaw may wrap; arcs up to
    // 3.0 stay limited.
    b.f(n % 5 == 0 ? 3.5f : in.uniform(0.2f, 3.0f)).f(in.uniform(-1.2f, 0.0f)).f(in.uniform(0.1f, 1.5f));
    b.f(in.uniform(0.0f, 0.5f)).f(in.uniform(-3.1f, 3.1f)).f(in.uniform(-1.5f, 1.5f));
    // Counters from 0 to 3 include 1, where previous_step wraps to 2^32 − 1.
    b.f(in.uniform(-3.1f, 3.1f)).f(in.uniform(-1.5f, 1.5f)).u(std::uint32_t(in.integer(0, 3)));
    cases.push_back(b.done());
  }
  // Words 0–13 are angles and rotations; word 14 the previous step.
  expect_cull_agreement(cases, Comparison{0x3FFFu, 4e-6f, 0});
}

TEST(CullOnGpu, MissilePlacementRotationAndBurnMatchBitForBit) {
  Inputs in(34);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 300; ++n) {
    CaseBuilder b(kOpCullMissile);
    const float along = in.uniform(-500, 500);
    // Zero velocity has no direction to turn to, and a velocity along x may need no turn or, when
    // negative, a half turn about y. Where both apply, as at n = 143, zero wins.
    const vec3 v = n % 11 == 0 ? vec3(0, 0, 0) : n % 13 == 0 ? vec3(along, 0, 0) : vec3(in.spread(3), in.spread(3), in.spread(3));
    // Row ticks from 997 to 1003 against a drawn tick of 1000 reach both sides of missile_offset:
    // part of the step before the row's tick, and motion along the velocity after it.
    b.u(std::uint32_t(1000 + in.integer(-3, 3))).v3(v).v3(vec3(in.spread(2), in.spread(2), in.spread(2)));
    b.u(1000).f(in.uniform(0.0f, 1.0f)).u(std::uint32_t(in.integer(0, 5)));
    b.f(n % 7 == 0 ? 0.0f : in.uniform(-1, 50)).f(in.uniform(-1, 80)).f(in.uniform(-1, 80)).u(std::uint32_t(in.integer(0, 127)));
    cases.push_back(b.done());
  }
  expect_cull_agreement(cases);
}

}  // namespace
}  // namespace vey_shader_common::testing
