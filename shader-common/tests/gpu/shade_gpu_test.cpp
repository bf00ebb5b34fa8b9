// The mesh programs' shading maths on the GPU (lavapipe) against the same source compiled as C++,
// over random inputs with their edges: bit for bit wherever only + − × ÷ and sqrt enter; the two
// terms through sin within 1e-6 relative (about eight float steps).
#include <gtest/gtest.h>

#include "shader-common/tests/gpu/gpu_check.hpp"

namespace vey_shader_common::testing {
namespace {

void expect_shade_agreement(const std::vector<KernelIn>& cases, Comparison comparison = {}) {
  const auto mismatches = compare_on_gpu(cases, comparison);
  for (std::size_t i = 0; i < mismatches.size() && i < 10; ++i) ADD_FAILURE() << describe(mismatches[i]);
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatching words";
}

vec3 random_unit(Inputs& in) {
  for (;;) {
    const vec3 v(in.uniform(-1, 1), in.uniform(-1, 1), in.uniform(-1, 1));
    if (length_squared(v) > 0.01f) return unit_or_zero(v);
  }
}
vec3 random_vec3(Inputs& in, float lo, float hi) { return vec3(in.uniform(lo, hi), in.uniform(lo, hi), in.uniform(lo, hi)); }

TEST(ShadeOnGpu, DitherFadeAndCoverageAgreeBitForBit) {
  Inputs in(71);
  std::vector<KernelIn> cases;
  const float odd_floats[] = {0.0f, -0.0f, 1.0f, -1.0f, kNanF, kInfF, -kInfF};
  for (int n = 0; n < 4000; ++n) {
    CaseBuilder c(kOpFade);
    c.u(std::uint32_t(in.integer(0, 4095))).u(std::uint32_t(in.integer(0, 4095)));
    c.u(std::uint32_t(in.integer(0, 255)) | (n % 9 == 0 ? 0xFF00u : 0u));
    // Near words with and without the near-object bit, stray high bits now and then.
    c.u(std::uint32_t(in.integer(0, 16383)) | (n % 2 ? kNearObjectBit : 0u) | (n % 17 == 0 ? 0x80000000u : 0u));
    c.f(in.uniform(0.0f, 100.0f));
    c.f(n % 5 == 0 ? odd_floats[n / 5 % 7] : in.uniform(0.0f, 2.0f));
    c.f(in.uniform(0.0f, 120.0f)).f(n % 11 == 0 ? odd_floats[n / 11 % 7] : in.uniform(0.0f, 1.2f));
    c.f(n % 3 == 0 ? 0.0f : in.uniform(0.0f, 1.0f));
    c.f(n % 7 == 0 ? odd_floats[n / 7 % 7] : in.uniform(-0.1f, 1.1f));
    cases.push_back(c.done());
  }
  expect_shade_agreement(cases);
}

TEST(ShadeOnGpu, NormalsFrameAndRoughnessAgree) {
  Inputs in(72);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 4000; ++n) {
    CaseBuilder c(kOpSurface);
    // Interpolated normals of any length, now and then zero or past the float range when squared.
    vec3 normal = random_unit(in) * in.spread(4);
    if (n % 23 == 0) normal = vec3(0, 0, 0);
    if (n % 29 == 0) normal = vec3(3e19f, 1, 0);
    c.v3(normal).v3(random_vec3(in, -0.05f, 0.05f)).v3(random_vec3(in, -0.05f, 0.05f));
    // Texture coordinates that change across the pixel, or do not (a constant uv).
    const bool flat_uv = n % 6 == 0;
    for (int k = 0; k < 4; ++k) c.f(flat_uv ? 0.0f : in.uniform(-0.02f, 0.02f));
    c.f(n % 8 == 0 ? 128.0f / 255.0f : in.uniform(0, 1)).f(n % 8 == 0 ? 128.0f / 255.0f : in.uniform(0, 1));
    c.f(in.uniform(0, 1)).v3(random_vec3(in, -0.3f, 0.3f)).v3(random_vec3(in, -0.3f, 0.3f));
    c.f(n % 13 == 0 ? 0.0f : in.uniform(0.0f, n % 4 ? 0.05f : 3.0f));
    c.v3(random_vec3(in, 0.0f, 2e5f)).u(std::uint32_t(in.integer(0, 3000)));
    cases.push_back(c.done());
  }
  expect_shade_agreement(cases, {0xFu << 15, 1e-6f});
}

TEST(ShadeOnGpu, SunAndSkyTermsAgreeBitForBit) {
  Inputs in(73);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 4000; ++n) {
    CaseBuilder c(kOpSun);
    const vec3 normal = random_unit(in);
    // The viewer and the sun often on the surface's side, sometimes grazing or below.
    const vec3 v = n % 3 ? unit_or_zero(normal + random_unit(in) * 0.9f) : random_unit(in);
    const vec3 l = n % 3 ? unit_or_zero(normal + random_unit(in) * 0.9f) : random_unit(in);
    const float roughness = in.uniform(0.045f, 1.0f);
    const float a = roughness * roughness;
    c.v3(normal).v3(v).v3(l).v3(random_vec3(in, 0, 2000)).v3(random_vec3(in, 0, 1)).f(n % 5 ? in.uniform(0, 1) : 0.0f);
    c.f(a * a).f(in.uniform(0, 2));
    for (int k = 0; k < 9; ++k) c.v4(vec4(random_vec3(in, k == 0 ? 0.0f : -1.0f, 1.0f), 0.0f));
    cases.push_back(c.done());
  }
  expect_shade_agreement(cases);
}

TEST(ShadeOnGpu, PointAndSegmentLightsAgreeBitForBit) {
  Inputs in(74);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 4000; ++n) {
    CaseBuilder c(kOpLight);
    const vec3 p = random_vec3(in, -50, 50);
    const vec3 a = n % 19 == 0 ? p : p + random_vec3(in, -40, 40);
    // Point lights (b = a), segments, and segments of a length that rounds to nothing.
    const vec3 b = n % 3 == 0 ? a : n % 3 == 1 ? a + random_vec3(in, -60, 60) : a + vec3(1e-30f, 0, 0);
    c.v3(p).v3(random_unit(in)).v3(a).v3(b).f(n % 10 == 0 ? 0.0f : in.uniform(1, 80));
    c.v3(random_vec3(in, 0, 5e5f)).f(n % 7 == 0 ? 0.0f : in.uniform(0, 2)).f(in.uniform(0, 1));
    cases.push_back(c.done());
  }
  expect_shade_agreement(cases);
}

TEST(ShadeOnGpu, RockProjectionAgreesBitForBit) {
  Inputs in(75);
  std::vector<KernelIn> cases;
  const int tiles[] = {0, -5, 1, 127, 1 << 30, 2147483647};
  for (int n = 0; n < 4000; ++n) {
    CaseBuilder c(kOpRock);
    vec3 normal = random_unit(in);
    if (n % 5 == 0) normal = vec3(0.5f, n % 2 ? -0.5f : 0.5f, 0.2f);  // a tie of x and y
    if (n % 31 == 0) normal = vec3(0, 0, 0);
    c.v3(normal);
    if (n % 4 == 0) {
      c.i(in.integer(-2147483647 - 1, 2147483647)).i(in.integer(-2147483647 - 1, 2147483647)).i(-2147483647 - 1);
    } else {
      c.i(in.integer(-1 << 30, 1 << 30)).i(in.integer(-1 << 30, 1 << 30)).i(in.integer(-1 << 30, 1 << 30));
    }
    c.i(n % 8 == 0 ? tiles[n / 8 % 6] : in.integer(1, 4096)).v3(random_vec3(in, -500, 500));
    c.f(in.uniform(0, 1)).f(in.uniform(0, 1)).f(in.uniform(0, 1)).f(in.uniform(0, 1)).f(0.85f);
    c.v3(random_vec3(in, 0, 1)).v3(random_vec3(in, 0, 1));
    cases.push_back(c.done());
  }
  expect_shade_agreement(cases);
}

}  // namespace
}  // namespace vey_shader_common::testing
