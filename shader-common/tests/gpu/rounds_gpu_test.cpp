// The shared round schedule and lead solve on the GPU (lavapipe) against the same source compiled
// as C++: only + − × ÷, floor, ceil and sqrt are involved, so bit for bit.
#include <gtest/gtest.h>

#include "shader-common/tests/gpu/gpu_check.hpp"

namespace vey_shader_common::testing {
namespace {

// compare_on_gpu at full strictness (another file of a unity batch has an expect_agreement of its own).
void expect_rounds_agree(const std::vector<KernelIn>& cases) {
  const auto mismatches = compare_on_gpu(cases, Comparison{});
  for (std::size_t i = 0; i < mismatches.size() && i < 10; ++i) ADD_FAILURE() << describe(mismatches[i]);
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatching words";
}

TEST(RoundsOnGpu, LeadTimesMatchBitForBit) {
  Inputs in(80);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 4000; ++n) {
    const vec3 d(in.uniform(-4000, 4000), in.uniform(-4000, 4000), in.uniform(-4000, 4000));
    const vec3 v(in.uniform(-600, 600), in.uniform(-600, 600), in.uniform(-600, 600));
    cases.push_back(CaseBuilder(kOpLeadTime).v3(d).v3(v).f(n % 7 == 0 ? in.uniform(100.0f, 900.0f) : 3000.0f).done());
  }
  // A target as fast as the round, head-on and away; a target on the muzzle.
  cases.push_back(CaseBuilder(kOpLeadTime).v3(vec3(100, 0, 0)).v3(vec3(-3000, 0, 0)).f(3000.0f).done());
  cases.push_back(CaseBuilder(kOpLeadTime).v3(vec3(100, 0, 0)).v3(vec3(3000, 0, 0)).f(3000.0f).done());
  cases.push_back(CaseBuilder(kOpLeadTime).v3(vec3(0, 0, 0)).v3(vec3(10, 0, 0)).f(3000.0f).done());
  expect_rounds_agree(cases);
}

TEST(RoundsOnGpu, RoundSchedulesMatchBitForBit) {
  Inputs in(81);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 4000; ++n) {
    const auto start = static_cast<std::uint32_t>(in.integer(0, 1 << 30)) * 4u;
    const bool open = n % 3 != 0;
    const std::uint32_t end = open ? start - 0x80000000u : start + static_cast<std::uint32_t>(in.integer(0, 400));
    const auto now = start + static_cast<std::uint32_t>(in.integer(-20, 600));
    cases.push_back(CaseBuilder(kOpRoundSchedule)
                        .u(start)
                        .u(end)
                        .f(n % 11 == 0 ? 0.0f : in.uniform(0.01f, 2.0f))
                        .u(static_cast<std::uint32_t>(in.integer(0, 31)))
                        .u(now)
                        .f(in.uniform(0.0f, 0.999f))
                        .done());
  }
  expect_rounds_agree(cases);
}

}  // namespace
}  // namespace vey_shader_common::testing
