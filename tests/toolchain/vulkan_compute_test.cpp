// Runs one embedded compute program on the Vulkan device (lavapipe in CI) under the validation
// layer and compares its output with the same arithmetic on the CPU.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "tests/support/compute_harness.hpp"
#include "toolchain_shaders.hpp"

namespace {

float cpu_square(float x) {
  const float y = x * x + 0.5f * x;
  return y;
}

TEST(VulkanCompute, EmbeddedProgramMatchesTheCpuBitForBit) {
  constexpr std::uint32_t kCount = 1000;
  std::vector<std::uint32_t> input(kCount);
  std::uint32_t state = 0x12345678u;
  for (auto& word : input) {
    state = state * 1664525u + 1013904223u;
    word = std::bit_cast<std::uint32_t>(static_cast<float>(static_cast<std::int32_t>(state)) / 65536.0f);
  }

  vey_testing::ComputeHarness gpu;
  const auto output = gpu.run(vey_toolchain::square_comp(), input, kCount, kCount);

  ASSERT_EQ(output.size(), kCount);
  for (std::uint32_t i = 0; i < kCount; ++i) {
    const float x = std::bit_cast<float>(input[i]);
    ASSERT_EQ(output[i], std::bit_cast<std::uint32_t>(cpu_square(x))) << "element " << i << " of input " << x;
  }
  EXPECT_EQ(gpu.validation_messages(), 0) << gpu.last_validation_message();
}

}  // namespace
