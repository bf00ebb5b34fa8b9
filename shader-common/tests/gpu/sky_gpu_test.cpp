// The sky, sun-disc and flare maths on the GPU (lavapipe) against the same source compiled as
// C++: bit for bit where only + − × ÷ and sqrt enter, within a stated tolerance through sin and
// atan.
#include <gtest/gtest.h>

#include <cmath>

#include "shader-common/src/view.hpp"
#include "shader-common/tests/gpu/gpu_check.hpp"

namespace vey_shader_common::testing {
namespace {

void expect_sky_agreement(const std::vector<KernelIn>& cases, Comparison comparison) {
  const auto mismatches = compare_on_gpu(cases, comparison);
  for (std::size_t i = 0; i < mismatches.size() && i < 10; ++i) ADD_FAILURE() << describe(mismatches[i]);
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatching words";
}

vec3 random_sky_direction(Inputs& in) {
  return unit_or_zero(vec3(in.uniform(-1, 1), in.uniform(-1, 1), in.uniform(-1, 1)));
}

TEST(SkyOnGpu, DirectionsDiscAndSunPixelAgree) {
  Inputs in(61);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 3000; ++n) {
    // Real inverse view-projections of random cameras, and now and then random matrices.
    const float height = float(in.integer(90, 2160));
    const View view = View::make({0, 0, 0}, in.unit_quaternion(), 0, 0.0f, in.uniform(0.3f, 2.0f),
                                 height * in.uniform(0.5f, 2.5f), height, 0.5f);
    CaseBuilder c(kOpSky);
    for (int col = 0; col < 4; ++col) {
      c.v4(n % 10 == 0 ? vec4(in.spread(3), in.spread(3), in.spread(3), in.spread(3)) : view.inverse[col]);
    }
    c.f(in.uniform(-1.2f, 1.2f)).f(in.uniform(-1.2f, 1.2f));
    const vec3 l = random_sky_direction(in);
    // d near the sun half of the time, so the disc is met.
    const vec3 d = n % 2 ? unit_or_zero(l + random_sky_direction(in) * in.uniform(0.0f, 0.02f)) : random_sky_direction(in);
    const float radius = in.uniform(0.001f, 0.02f);
    const float drawn = radius * in.uniform(1.0f, 8.0f);
    c.v3(d).v3(l).f(radius).f(drawn).f(in.uniform(-0.5f, 2.5f)).f(n % 7 == 0 ? 0.0f : in.uniform(0.0f, 0.5f));
    c.f(in.uniform(-1.5f, 1.5f)).f(height).v3(vec3(in.uniform(0, 4e5f), in.uniform(0, 4e5f), in.uniform(0, 4e5f)));
    c.f(in.uniform(0.0001f, 0.01f)).f(in.uniform(0.0f, 3.0f));
    cases.push_back(c.done());
  }
  // Straight up, straight down and along the seam.
  for (const vec3 d : {vec3(0, 1, 0), vec3(0, -1, 0), vec3(0, 0, 1), vec3(-1e-7f, 0, 1)}) {
    cases.push_back(CaseBuilder(kOpSky).v4(vec4(1, 0, 0, 0)).v4(vec4(0, 1, 0, 0)).v4(vec4(0, 0, 1, 0))
                        .v4(vec4(0, 0, 0, 1)).f(0).f(0).v3(d).v3(d).f(0.005f).f(0.01f).f(0.5f).f(0.1f).f(0.5f)
                        .f(180).v3(vec3(1, 1, 1)).f(0.005f).f(1.5f).done());
  }
  // atan and sin: 2e-6 relative (at least 2e-6 absolute) on words 16–22.
  expect_sky_agreement(cases, {0x7Fu << 16, 2e-6f});
}

TEST(SkyOnGpu, FlareStrengthShapesAndProbesAgreeBitForBit) {
  Inputs in(62);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 3000; ++n) {
    CaseBuilder c(kOpFlare);
    // The defaults, then random looks; sometimes a fade, floor or occlusion at and past its ends.
    const float defaults[12] = {3, 1.5f, 1, 3.05f, 0.21f, 0.9f, 2.3f, 0.41f, 0.53f, 0.1f, 0.33f, 0.05f};
    for (int i = 0; i < 12; ++i) c.f(n % 5 == 0 ? defaults[i] : in.uniform(-0.5f, 4.0f));
    c.u(std::uint32_t(n % 4)).f(in.uniform(0.0f, 3.0f)).f(n % 11 == 0 ? kNanF : in.uniform(-0.5f, 1.5f));
    c.f(in.uniform(-1.2f, 1.2f)).f(in.uniform(-1.2f, 1.2f)).f(in.uniform(-1.5f, 1.5f)).f(in.uniform(-1.5f, 1.5f));
    c.f(in.uniform(0.3f, 3.0f)).f(in.uniform(0.3f, 3.0f));
    c.v3(n % 13 == 0 ? vec3(0, 0, 0) : vec3(in.uniform(-1, 5e4f), in.uniform(0, 5e4f), in.uniform(0, 5e4f)));
    c.u(std::uint32_t(in.integer(0, 63)));
    cases.push_back(c.done());
  }
  expect_sky_agreement(cases, {});
}

}  // namespace
}  // namespace vey_shader_common::testing
