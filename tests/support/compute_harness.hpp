// Runs one compute program on the Vulkan device (lavapipe here) under the Khronos validation
// layer, over an input and an output storage buffer of 32-bit words: raw Vulkan, without the
// renderer's GPU layer, for checks of the toolchain and of the shared maths on the GPU.
//
//   ComputeHarness gpu;                       // instance, device and queue; throws when missing
//   auto out = gpu.run(spirv, input, output_words, invocations);
//   EXPECT_EQ(gpu.validation_messages(), 0);
//
// The program sees binding 0 (input, read-only), binding 1 (output) and a push constant with the
// invocation count; it runs in workgroups of 64 along x.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <volk.h>

namespace vey_testing {

class ComputeHarness {
 public:
  ComputeHarness();
  ~ComputeHarness();
  ComputeHarness(const ComputeHarness&) = delete;
  ComputeHarness& operator=(const ComputeHarness&) = delete;

  [[nodiscard]] std::vector<std::uint32_t> run(std::span<const std::uint32_t> spirv,
                                               std::span<const std::uint32_t> input,
                                               std::size_t output_words, std::uint32_t invocations);

  // Warnings and errors reported by the validation layer so far, and the last one's text.
  [[nodiscard]] int validation_messages() const;
  [[nodiscard]] std::string last_validation_message() const;

 private:
  struct Buffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
  };
  Buffer make_buffer(VkDeviceSize bytes);
  void destroy(Buffer& b);

  VkInstance instance_ = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
  VkPhysicalDevice physical_ = VK_NULL_HANDLE;
  VkDevice device_ = VK_NULL_HANDLE;
  VkQueue queue_ = VK_NULL_HANDLE;
  std::uint32_t family_ = 0;
};

}  // namespace vey_testing
