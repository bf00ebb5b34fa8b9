// The distant tiers' maths on the GPU (lavapipe) against the same source compiled as C++: bit for
// bit, but the atlas level, which passes through log2.
#include <gtest/gtest.h>

#include "shader-common/src/impostor.hpp"
#include "shader-common/tests/gpu/gpu_check.hpp"

namespace vey_shader_common::testing {
namespace {

void expect_impostor_agreement(const std::vector<KernelIn>& cases, Comparison comparison) {
  const auto mismatches = compare_on_gpu(cases, comparison);
  for (std::size_t i = 0; i < mismatches.size() && i < 10; ++i) ADD_FAILURE() << describe(mismatches[i]);
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatching words";
}

vec3 random_direction(Inputs& in) { return unit_or_zero(vec3(in.uniform(-1, 1), in.uniform(-1, 1), in.uniform(-1, 1))); }

// The words follow the numbering of run_impostor_views_kernel, and the empty Comparison at the end
// demands equal bits in all of them.
TEST(ImpostorOnGpu, OctahedralMapsViewCellsQuadsAndImageAxesAgreeBitForBit) {
  Inputs in(71);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 4000; ++n) {
    CaseBuilder c(kOpImpostorViews);
    // Now and then the poles, the axes and unnormalised directions.
    const vec3 axes[] = {vec3(0, 1, 0), vec3(0, -1, 0), vec3(1, 0, 0), vec3(0, 0, -1), vec3(0.5f, -2, 0.25f)};
    // Every ninth case takes the next of the five fixed directions: n = 0, 9, 18, 27 and 36 use
    // each once, and 45 starts again.
    c.v3(n % 9 == 0 ? axes[(n / 9) % 5] : random_direction(in));
    // Exact 1 and 0 put the point on the map's edge; n = 0 gives the corner (1, 0).
    c.f(n % 13 == 0 ? 1.0f : in.uniform(0, 1)).f(n % 17 == 0 ? 0.0f : in.uniform(0, 1));
    c.u(std::uint32_t(in.integer(0, 32)));
    const float r = in.uniform(0.1f, 200.0f);
    // The distance is at least 1.0001 times the radius, so the viewpoint stays outside the sphere:
    // a radius of 100 gives 100.01 or more.
    c.f(r * in.uniform(1.0001f, 1000.0f)).f(r);
    c.v3(n % 11 == 0 ? vec3(0, n % 2 ? 1.0f : -1.0f, 0) : random_direction(in));
    c.v3(vec3(in.uniform(-50, 50), in.uniform(-50, 50), in.uniform(-50, 50))).f(in.uniform(0.5f, 60.0f));
    c.v3(vec3(in.uniform(-500, 500), in.uniform(-500, 500), in.uniform(-500, 500))).v3(random_direction(in));
    // The square point runs to 1.2 either way, so points past ±1 are compared too.
    c.f(in.uniform(-60, 60)).f(in.uniform(-1.2f, 1.2f)).f(in.uniform(-1.2f, 1.2f));
    cases.push_back(c.done());
  }
  expect_impostor_agreement(cases, {});
}

TEST(ImpostorOnGpu, SlabMarchAndDotAgreeBitForBitAndTheLevelThroughLog2) {
  Inputs in(72);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 4000; ++n) {
    CaseBuilder c(kOpImpostorMarch);
    // Every seventh footprint is at most 1, where log2 is not positive; the others spread up to
    // 300.
    c.f(n % 7 == 0 ? in.uniform(0, 1) : in.uniform(0, 300)).u(std::uint32_t(in.integer(0, 9)));
    c.u(std::uint32_t(in.integer(1, 2048))).f(float(in.integer(0, 24)) * 0.25f);
    c.u(std::uint32_t(in.integer(0, 7))).f(in.uniform(0.1f, 100.0f)).f(in.uniform(0, 1)).f(in.uniform(0, 1));
    // Every fifth dot size is NaN and reaches dot_radius, dot_coverage and dot_brightness, whose
    // output words must still match exactly.
    c.f(in.uniform(-100, 100)).f(n % 5 == 0 ? kNanF : in.uniform(0, 6));
    c.f(in.uniform(0.2f, 4.0f)).f(float(in.integer(90, 2160))).f(in.uniform(1.0f, 1e5f)).f(in.uniform(0, 4));
    cases.push_back(c.done());
  }
  // The mask 1u has only bit 0 set, so just word 0, the atlas level, gets the tolerance.
  expect_impostor_agreement(cases, {1u, 2e-6f});
}

}  // namespace
}  // namespace vey_shader_common::testing
