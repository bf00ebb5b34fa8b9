#pragma once
// A device on the machine's Vulkan adapter (lavapipe in CI) under the validation layer with
// synchronisation checks. Every validation message and every uncaptured error fails the test.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/instance.hpp"

namespace vey_render::vk::test {

class GpuTest : public ::testing::Test {
 protected:
  // The working-set budget the memory line reads on lavapipe, which tells none of its own.
  static constexpr std::uint64_t kRoomyGpu = 16ull << 30;

  void SetUp() override;
  void TearDown() override;

  // Reads `size` bytes of `buffer` back through a mapped copy, waiting for the GPU.
  [[nodiscard]] std::vector<std::byte> read(const Buffer& buffer, std::uint64_t offset, std::uint64_t size);
  [[nodiscard]] std::vector<std::uint32_t> read_words(const Buffer& buffer, std::uint64_t count);
  // Writes ones into `count` buffers of `bytes` and gives them back once the GPU is done, so that
  // new buffers and textures may well land on memory that is not zero.
  void dirty_memory(std::uint64_t bytes, int count);
  // A texture's level 0 read back, `texel_bytes` a texel, row after row with no padding between.
  [[nodiscard]] std::vector<std::byte> read_texture(const Texture& texture, std::uint32_t texel_bytes);

  std::optional<Instance> instance_;
  std::optional<Adapter> adapter_;
  std::optional<Device> device_;
  std::vector<GpuError> uncaptured_;
  std::uint64_t expected_validation_messages_ = 0;  // provoked on purpose by the test
};

// A storage buffer the tests fill and read back.
inline constexpr std::uint32_t kStorage = BufferUsage::kStorage | BufferUsage::kCopySrc | BufferUsage::kCopyDst;

template <typename T>
std::span<const std::byte> bytes_of(const T& values) {
  return std::as_bytes(std::span(values));
}

}  // namespace vey_render::vk::test
