// Textures: new ones read zero in every level, whatever their format.
#include <gtest/gtest.h>

#include <algorithm>

#include "vey-render/tests/gpu/fixture.hpp"

namespace vey_render::gpu::vk::test {
namespace {

using Textures = GpuTest;

TEST_F(Textures, NewTexturesReadZeroInEveryLevel) {
  auto& device = *device_;
  // Dirty memory that new textures may reuse.
  for (int i = 0; i < 4; ++i) {
    auto dirty = device.create_buffer({"dirty", 1 << 16, BufferUsage::storage | BufferUsage::copy_dst});
    std::vector<std::uint32_t> ones(1 << 14, 0xFFFFFFFFu);
    device.queue().write_buffer(dirty, 0, bytes_of(ones));
    device.queue().submit();
  }
  device.poll(Wait::yes);
  const TextureDescriptor cases[] = {
      {"rgba16f", {40, 24, 1}, 3, 1, TextureDimension::D2, TextureFormat::Rgba16Float, TextureUsage::copy_src},
      {"r32f layers", {16, 16, 3}, 1, 1, TextureDimension::D2, TextureFormat::R32Float, TextureUsage::copy_src},
      {"depth", {32, 8, 1}, 1, 1, TextureDimension::D2, TextureFormat::Depth32Float,
       TextureUsage::copy_src | TextureUsage::render_attachment},
      {"bc7", {16, 8, 1}, 2, 1, TextureDimension::D2, TextureFormat::Bc7RgbaUnorm, TextureUsage::copy_src},
  };
  for (const auto& d : cases) {
    auto texture = device.create_texture(d);
    ASSERT_TRUE(texture.valid()) << d.label;
    for (std::uint32_t level = 0; level < d.mip_level_count; ++level) {
      const auto size = mip_level_size(d, level);
      const auto block = block_info(d.format);
      const std::uint64_t rows = (size.height + block.height - 1) / block.height * size.depth_or_array_layers;
      const std::uint32_t row_bytes = (size.width + block.width - 1) / block.width * *block.copy_size;
      const std::uint32_t stride = (row_bytes + 255) / 256 * 256;
      auto out = device.create_buffer({"out", rows * stride, BufferUsage::copy_src | BufferUsage::copy_dst});
      auto encoder = device.create_command_encoder("copy");
      encoder.copy_texture_to_buffer(texture, level, out, 0, stride);
      device.queue().submit(encoder.finish());
      const auto bytes = read(out, 0, rows * stride);
      ASSERT_EQ(bytes.size(), rows * stride);
      EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte{0}; }))
          << d.label << " level " << level;
    }
  }
}

}  // namespace
}  // namespace vey_render::gpu::vk::test
