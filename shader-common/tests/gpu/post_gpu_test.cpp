// The exposure, bloom and tone-mapping maths on the GPU (lavapipe) against the same source compiled
// as C++.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shader-common/tests/gpu/gpu_check.hpp"

namespace vey_shader_common::testing {
namespace {

void expect_agreement(const std::vector<KernelIn>& cases, Comparison comparison) {
  const auto mismatches = compare_on_gpu(cases, comparison);
  for (std::size_t i = 0; i < mismatches.size() && i < 10; ++i) ADD_FAILURE() << describe(mismatches[i]);
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatching words";
}

// A luminance inside bin b, away from its edges (log2 may round one step apart on the GPU).
float inside_bin(Inputs& in, int b) {
  const float ev = -8.0f + (float(b - 1) + in.uniform(0.05f, 0.95f)) / 10.625f;
  return std::exp2(ev);
}

TEST(PostOnGpu, HistogramBinsAreExact) {
  Inputs in(41);
  std::vector<KernelIn> cases;
  const float specials[] = {0.0f, -1.0f, 1.0f / 256.0f, kNanF, kInfF, -kInfF, 1e30f, 65504.0f, 1e-30f};
  for (float s : specials)
    cases.push_back(CaseBuilder(kOpExposureBin).v3(vec3(s, s, s)).v3(vec3(s, 0, 0)).f(0.16f).f(1.0f).f(s).done());
  for (int n = 0; n < 3000; ++n) {
    const int b = in.integer(1, 255);
    const vec3 scene(in.uniform(0, 4), in.uniform(0, 4), in.uniform(0, 4));
    const vec3 glare(in.uniform(0, 50), in.uniform(0, 50), in.uniform(0, 50));
    const float strength = n % 5 == 0 ? kNanF : in.uniform(-0.5f, 2.0f);
    const float weight = n % 7 == 0 ? kInfF : in.uniform(-0.5f, 2.0f);
    cases.push_back(CaseBuilder(kOpExposureBin).v3(scene).v3(glare).f(strength).f(weight).f(inside_bin(in, b)).done());
  }
  // The summed luminance may round apart (word 0, and so its bin, word 1); the bin of a luminance
  // away from the edges (word 2) and its EV (word 3) must be exact.
  expect_agreement(cases, {1u << 0, 1e-6f, 1u << 1});
}

KernelIn reduce_case(Inputs& in, int pairs, float frame_time, float previous_ev) {
  CaseBuilder c(kOpExposureReduce);
  c.f(-3.5f).f(0.0f).f(5.0f).f(0.9f).f(in.uniform(0, 1)).f(in.uniform(0, 1)).f(0.18f).f(in.uniform(-1, 1));
  c.f(frame_time).f(in.uniform(0, 1)).f(in.uniform(0, 2)).f(in.uniform(4, 20)).f(in.uniform(1, 1e5f));
  c.v3(vec3(in.uniform(0, 1e6f), in.uniform(0, 1e6f), in.uniform(0, 1e6f))).f(in.uniform(0.001f, 0.02f));
  c.f(previous_ev).f(1.0f).u(std::uint32_t(pairs));
  for (int k = 0; k < pairs; ++k) c.u(std::uint32_t(in.integer(0, 255))).u(std::uint32_t(in.integer(0, 5000)));
  return c.done();
}

TEST(PostOnGpu, ExposureReduceAgrees) {
  Inputs in(42);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 2000; ++n) {
    const float frame_time = n % 4 == 0 ? 0.0f : n % 4 == 1 ? 0.5f : in.uniform(0.001f, 0.1f);
    const float previous = n % 9 == 0 ? kNanF : in.uniform(-10, 2);
    cases.push_back(reduce_case(in, in.integer(0, kReducePairs), frame_time, previous));
  }
  // exp, exp2, log2 and sin: 1e-5 relative (at least 1e-5 absolute) on every float word.
  expect_agreement(cases, {0x1Fu, 1e-5f});
}

TEST(PostOnGpu, BloomThresholdAndFiltersAgree) {
  Inputs in(43);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 2000; ++n) {
    CaseBuilder c(kOpBloom);
    for (int t = 0; t < 13; ++t) c.v3(vec3(in.uniform(0, 8), in.uniform(0, 8), in.uniform(0, 8)));
    c.f(in.uniform(0, 4)).f(n % 3 ? in.uniform(0, 2) : 0.0f).f(n % 4 ? in.uniform(0, 1) : 0.0f).f(in.uniform(0, 200));
    // The up filter's source positions, a chain's quarter-texel ones and any others: exact, as
    // only + − × ÷ and floor touch them.
    c.f(float(in.integer(0, 400)) * 0.5f + 0.25f).f(in.uniform(-2, 300));
    cases.push_back(c.done());
  }
  cases.push_back(CaseBuilder(kOpBloom).v3(vec3(kNanF, 1, 1)).v3(vec3(kInfF, 0, 0)).done());
  expect_agreement(cases, {0xFFFu, 1e-6f});
}

std::vector<KernelIn> tonemap_cases(std::uint32_t seed, std::vector<std::uint32_t> operators) {
  Inputs in(seed);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 4000; ++n) {
    const Gt7 g = Gt7::make(in.uniform(100, 2000));
    const float m = std::exp2(in.uniform(-12, 8));
    const vec3 c(m * in.uniform(0, 1), m * in.uniform(0, 1), m * in.uniform(-0.1f, 1));
    cases.push_back(CaseBuilder(kOpTonemap).v3(c).u(operators[std::size_t(n) % operators.size()]).f(g.peak)
                        .f(g.peak_intensity).f(g.shoulder_limit).f(g.shoulder_scale).f(g.shoulder_rate).done());
  }
  return cases;
}

TEST(PostOnGpu, OperatorsAgreeWithAndWithoutSrgb) {
  // Displayed values: well inside one step of 8 bits.
  expect_agreement(tonemap_cases(44, {0u, 1u, 2u, 7u}), {0x3Fu, 2e-4f});
  // The GT7 curve goes through PQ and back, whose powers (78.8 and 1/0.159) multiply the GPU's
  // rounding of pow and exp: one step of 8 bits.
  expect_agreement(tonemap_cases(45, {3u}), {0x3Fu, 1.0f / 255.0f});
}

}  // namespace
}  // namespace vey_shader_common::testing
