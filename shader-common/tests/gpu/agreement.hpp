#pragma once
// Asserts that a table of kernel cases gives the same words on the GPU as on the CPU.
#include <gtest/gtest.h>

#include <vector>

#include "shader-common/tests/gpu/gpu_check.hpp"

namespace vey_shader_common::testing {

inline void expect_agreement(const std::vector<KernelIn>& cases, Comparison comparison = {}) {
  const auto mismatches = compare_on_gpu(cases, comparison);
  for (std::size_t i = 0; i < mismatches.size() && i < 10; ++i) ADD_FAILURE() << describe(mismatches[i]);
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatching words";
}

}  // namespace vey_shader_common::testing
