// The shared units maths on the GPU (lavapipe) against the same source compiled as C++.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shader-common/tests/gpu/agreement.hpp"

namespace vey_shader_common::testing {
namespace {

TEST(UnitsOnGpu, RoundingCastsAndArithmeticMatchBitForBit) {
  Inputs in(1);
  std::vector<KernelIn> cases;
  // Halves tell rounding rules apart: 2.5 gives 2 to even but 3 away from zero. 3e9 is past the
  // signed 32-bit range but inside the unsigned one, and 4294967040 is the largest float below
  // 2^32.
  const float specials[] = {0.5f, 1.5f, 2.5f, -0.5f, -2.5f, kNanF, kInfF, -kInfF, 3e9f, -3e9f, 4294967040.0f, 0.0f, -0.0f};
  for (float s : specials) {
    cases.push_back(CaseBuilder(kOpUnitOrZero).v3(vec3(s, 1, 2)).v3(vec3(3, s, 0.5f)).done());
    // The division keeps NaN, the infinities and the sign of zero, so those edges still reach this
    // operation.
    cases.push_back(CaseBuilder(kOpTicksOf).f(s / 20.0f).done());
  }
  for (int n = 0; n < 4000; ++n) {
    const vec3 a(in.spread(40), in.spread(40), in.spread(40));
    const vec3 b(in.spread(20), in.spread(20), in.spread(20));
    cases.push_back(CaseBuilder(kOpUnitOrZero).v3(a).v3(b).done());
    cases.push_back(CaseBuilder(kOpTicksOf).f(in.spread(30)).done());
  }
  expect_agreement(cases);
}

TEST(UnitsOnGpu, GridAndOrientationsMatchBitForBit) {
  Inputs in(2);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 4000; ++n) {
    const int x = in.integer(-kGridLimit, kGridLimit);
    const vec3 m(in.spread(24), in.spread(16), in.spread(8));
    // The third coordinate starts only 3 below kGridLimit, while x spans the whole range on both
    // sides of zero.
    cases.push_back(CaseBuilder(kOpGridMoved).i(x).i(in.integer(-1000, 1000)).i(kGridLimit - 3).v3(m).done());
    // Lengths up to 0.15% off one, so the squared length runs from about 0.997 to 1.003.
    vec4 q = in.unit_quaternion() * in.uniform(0.9985f, 1.0015f);
    cases.push_back(CaseBuilder(kOpOrientationRound).v4(q).done());
    const int a = in.integer(-2047, 2047), b = in.integer(-1447, 1447), c = in.integer(-1000, 1000);
    cases.push_back(CaseBuilder(kOpOrientationGet).i(a).i(b).i(c).u(std::uint32_t(in.integer(0, 4))).done());
  }
  cases.push_back(CaseBuilder(kOpGridMoved).i(0).i(0).i(0).v3(vec3(kNanF, 0, 0)).done());
  // Four equal components: the length is exactly one and no component is the largest.
  cases.push_back(CaseBuilder(kOpOrientationRound).v4(vec4(0.5f, 0.5f, 0.5f, 0.5f)).done());
  expect_agreement(cases);
}

TEST(UnitsOnGpu, ConeTestsAgreeAwayFromTheEdge) {
  Inputs in(3);
  std::vector<KernelIn> cases;
  // Counts kept cases, not draws, so skipped directions are replaced and 3000 are still compared.
  while (cases.size() < 3000) {
    const vec3 axis = vec3(in.uniform(-1, 1), in.uniform(-1, 1), in.uniform(-1, 1));
    const vec3 unit = axis / std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    const vec3 d(in.spread(10), in.spread(10), in.spread(10));
    // The upper end passes pi, so half angles wider than a full turn-around are covered too.
    const float half = in.uniform(0.0f, 3.5f);
    // The GPU's cos may differ from the CPU's in the last bits: skip directions on the edge.
    const double len = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    // The cosine of the angle between d and the axis, in double so that its own rounding stays far
    // below the margin tested next.
    const double along = (double(d.x) * unit.x + double(d.y) * unit.y + double(d.z) * unit.z) / len;
    // With a half angle of pi/3 the edge's cosine is 0.5, so cosines between 0.4999 and 0.5001 are
    // dropped.
    if (std::fabs(along - std::cos(double(half))) < 1e-4) continue;
    cases.push_back(CaseBuilder(kOpInCone).v3(unit).v3(d).f(half).done());
  }
  expect_agreement(cases);
}

}  // namespace
}  // namespace vey_shader_common::testing
