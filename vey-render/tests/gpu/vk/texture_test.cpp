// Textures: new ones read zero in every level, whatever their format; queued writes fill levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/support/gpu_test.hpp"

namespace vey_render::vk::test {
namespace {

class Textures : public GpuTest {
 protected:
  // One level read back, its rows of blocks packed tightly.
  std::vector<std::byte> read_level(const Texture& texture, std::uint32_t level, std::uint32_t row_bytes,
                                    std::uint32_t rows) {
    const std::uint32_t stride = (row_bytes + 255) / 256 * 256;
    auto out = device_->create_buffer({"out", std::uint64_t{rows} * stride, BufferUsage::kCopySrc | BufferUsage::kCopyDst});
    auto encoder = device_->create_command_encoder("copy");
    encoder.copy_texture_to_buffer(texture, level, out, 0, stride);
    device_->queue().submit(encoder.finish());
    const auto bytes = read(out, 0, std::uint64_t{rows} * stride);
    std::vector<std::byte> packed;
    if (bytes.size() < std::size_t{rows} * stride) return packed;
    for (std::uint32_t r = 0; r < rows; ++r) {
      const auto row = bytes.begin() + std::ptrdiff_t{r} * stride;
      packed.insert(packed.end(), row, row + row_bytes);
    }
    return packed;
  }

  void expect_zero_in_every_level(const Texture& texture) {
    const auto& d = texture.descriptor();
    for (std::uint32_t level = 0; level < d.mip_level_count; ++level) {
      const auto size = mip_level_size(d, level);
      const auto block = block_info(d.format);
      const std::uint64_t rows = (size.height + block.height - 1) / block.height * size.depth_or_array_layers;
      const std::uint32_t row_bytes = (size.width + block.width - 1) / block.width * *block.copy_size;
      const std::uint32_t stride = (row_bytes + 255) / 256 * 256;
      auto out = device_->create_buffer({"out", rows * stride, BufferUsage::kCopySrc | BufferUsage::kCopyDst});
      auto encoder = device_->create_command_encoder("copy");
      encoder.copy_texture_to_buffer(texture, level, out, 0, stride);
      device_->queue().submit(encoder.finish());
      const auto bytes = read(out, 0, rows * stride);
      ASSERT_EQ(bytes.size(), rows * stride);
      EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte{0}; }))
          << d.label << " level " << level;
    }
  }
};

// New textures of every kind the zeroing treats apart: levels, layers, depth slices, a depth
// format (cleared whole) and a compressed one.
const TextureDescriptor kNewTextures[] = {
    {"rgba16f", {40, 24, 1}, 3, 1, TextureDimension::D2, TextureFormat::Rgba16Float, TextureUsage::kCopySrc},
    {"r32f layers", {16, 16, 3}, 1, 1, TextureDimension::D2, TextureFormat::R32Float, TextureUsage::kCopySrc},
    {"r8 volume", {8, 8, 4}, 2, 1, TextureDimension::D3, TextureFormat::R8Unorm, TextureUsage::kCopySrc},
    {"depth", {32, 8, 1}, 1, 1, TextureDimension::D2, TextureFormat::Depth32Float,
     TextureUsage::kCopySrc | TextureUsage::kRenderAttachment},
    {"bc7", {16, 8, 1}, 2, 1, TextureDimension::D2, TextureFormat::Bc7RgbaUnorm, TextureUsage::kCopySrc},
};

TEST_F(Textures, NewTexturesReadZeroInEveryLevel) {
  dirty_memory(1 << 16, 4);
  for (const auto& d : kNewTextures) {
    auto texture = device_->create_texture(d);
    ASSERT_TRUE(texture.valid()) << d.label;
    expect_zero_in_every_level(texture);
  }
}

// Zero steps pay a new texture's zeroing a band of rows at a time, slice by slice and level by
// level, the oldest texture first; its first use pays whatever the steps left.
TEST_F(Textures, ZeroStepsPayNewTexturesInBandsAndTheirFirstUsePaysTheRest) {
  auto& device = *device_;
  for (const int steps : {1, 7, 40, 1000}) {
    SCOPED_TRACE(steps);
    dirty_memory(1 << 16, 4);
    device.queue().submit();  // every earlier debt paid: the steps below pay these textures only
    std::vector<Texture> textures;
    for (const auto& d : kNewTextures) textures.push_back(device.create_texture(d));
    ASSERT_EQ(testing::texture_zeroing_pending(device), std::size(kNewTextures));
    for (int i = 0; i < steps && testing::texture_zeroing_pending(device) > 0; ++i) {
      // 256 bytes: one row of the largest level, a few rows of the smaller ones.
      EXPECT_GT(device.queue().zero_step(256), 0u) << "a step pays something while anything is owed";
      device.poll(Wait::yes);  // the next step waits for this one's submission
    }
    if (steps == 1) {
      EXPECT_EQ(testing::texture_zeroing_pending(device), std::size(kNewTextures)) << "one band only";
    }
    if (steps == 1000) {
      EXPECT_EQ(testing::texture_zeroing_pending(device), 0u);
    }
    for (const auto& texture : textures) expect_zero_in_every_level(texture);
    EXPECT_EQ(testing::texture_zeroing_pending(device), 0u);
  }
}

// A texture whose first use writes every texel of it (an attachment its pass clears, a resolve
// target) owes no zeroing: its submission only lays it out. A first use that reads it, or that
// writes one level of several, still pays it whole, and an earlier read in the same submission
// decides for it.
TEST_F(Textures, AFirstUseThatWritesTheWholeTextureIsNotZeroed) {
  auto& device = *device_;
  constexpr std::uint32_t kSide = 64;  // a row of 256 bytes: the copy pitch
  constexpr std::uint64_t kBytes = kSide * kSide * 4;
  const auto texture = [&](const char* label, std::uint32_t levels, std::uint32_t samples, TextureFormat format) {
    return device.create_texture({label, {kSide, kSide, 1}, levels, samples, TextureDimension::D2, format,
                                  TextureUsage::kRenderAttachment | (samples == 1 ? TextureUsage::kCopySrc : 0u)});
  };
  enum class First : std::uint8_t { Cleared, ClearedWithResolveAndDepth, Loaded, CopiedOutThenCleared, LevelCleared };
  struct Case {
    const char* name;
    First first;
    std::uint64_t zeroed;  // by the submission of that first use
    std::uint8_t red;      // the target's first byte read back after it
  };
  const Case cases[] = {
      {"cleared by its pass", First::Cleared, 0, 64},
      {"four samples and depth cleared, resolved at the end", First::ClearedWithResolveAndDepth, 0, 64},
      {"loaded by its pass", First::Loaded, kBytes, 0},
      {"copied out before a pass clears it", First::CopiedOutThenCleared, kBytes, 64},
      {"one level of two cleared", First::LevelCleared, kBytes + kBytes / 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dirty_memory(1 << 16, 4);
    auto out = device.create_buffer({"out", kBytes, BufferUsage::kCopySrc | BufferUsage::kCopyDst});
    device.queue().submit();  // every earlier debt paid, the read-back buffer's too
    const bool levels = c.first == First::LevelCleared;
    auto target = texture("target", levels ? 2 : 1, 1, TextureFormat::Rgba8Unorm);
    const Texture drawn = levels ? device.create_level_view(target, 1) : target;
    auto encoder = device.create_command_encoder("first use");
    if (c.first == First::CopiedOutThenCleared) encoder.copy_texture_to_buffer(target, 0, out, 0, kSide * 4);
    const LoadOp load = c.first == First::Loaded ? LoadOp::Load : LoadOp::Clear;
    const Color colour{0.25, 0.25, 0.25, 0.25};
    if (c.first == First::ClearedWithResolveAndDepth) {
      auto samples = texture("samples", 1, 4, TextureFormat::Rgba8Unorm);
      auto depth = texture("depth", 1, 4, TextureFormat::Depth24PlusStencil8);
      encoder.begin_render_pass({"clear", {{samples, target, LoadOp::Clear, StoreOp::Discard, colour}},
                                 RenderPassDepthStencilAttachment{depth, LoadOp::Clear, StoreOp::Store, 0.0f},
                                 std::nullopt}).end();
    } else {
      encoder.begin_render_pass({"first", {{drawn, {}, load, StoreOp::Store, colour}}, std::nullopt, std::nullopt}).end();
    }
    const std::uint64_t before = testing::zeroed_bytes(device);
    device.queue().submit(encoder.finish());
    device.poll(Wait::yes);
    EXPECT_EQ(testing::zeroed_bytes(device) - before, c.zeroed);
    EXPECT_EQ(testing::texture_zeroing_pending(device), 0u);
    if (c.first == First::CopiedOutThenCleared) {
      const auto copied = read(out, 0, kBytes);
      EXPECT_TRUE(std::all_of(copied.begin(), copied.end(), [](std::byte b) { return b == std::byte{0}; }))
          << "the copy before the pass reads zero";
    }
    const auto pixels = read_level(target, 0, kSide * 4, kSide);
    ASSERT_EQ(pixels.size(), kBytes);
    EXPECT_EQ(pixels.front(), std::byte{c.red});
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [&](std::byte b) { return b == pixels.front(); }));
  }
}

TEST_F(Textures, QueuedWritesFillWholeLevelsAndTheLastWriteWins) {
  auto& device = *device_;
  struct Case {
    TextureDescriptor texture;
    std::uint32_t padding;  // bytes after each row of blocks in the written data
  };
  const Case cases[] = {
      {{"rgba8 layers", {8, 4, 2}, 2, 1, TextureDimension::D2, TextureFormat::Rgba8Unorm,
        TextureUsage::kCopyDst | TextureUsage::kCopySrc},
       8},
      {{"bc7", {16, 8, 1}, 2, 1, TextureDimension::D2, TextureFormat::Bc7RgbaUnorm,
        TextureUsage::kCopyDst | TextureUsage::kCopySrc},
       16},
  };
  for (const auto& [d, padding] : cases) {
    auto texture = device.create_texture(d);
    const auto block = block_info(d.format);
    std::vector<std::vector<std::byte>> expected;
    for (std::uint32_t level = 0; level < d.mip_level_count; ++level) {
      const auto size = mip_level_size(d, level);
      const std::uint32_t row_bytes = (size.width + block.width - 1) / block.width * *block.copy_size;
      const std::uint32_t rows = (size.height + block.height - 1) / block.height * size.depth_or_array_layers;
      const std::uint32_t pitch = row_bytes + padding;
      // Two writes of the level in one frame: the second, with other bytes, must win.
      for (const std::uint8_t seed : {std::uint8_t{1}, std::uint8_t{101}}) {
        std::vector<std::byte> data(std::size_t{pitch} * rows);
        std::vector<std::byte> packed;
        for (std::uint32_t r = 0; r < rows; ++r) {
          for (std::uint32_t b = 0; b < pitch; ++b) {
            data[std::size_t{r} * pitch + b] = std::byte(static_cast<std::uint8_t>(seed + level * 50 + r * 7 + b));
          }
          packed.insert(packed.end(), data.begin() + std::ptrdiff_t{r} * pitch,
                        data.begin() + std::ptrdiff_t{r} * pitch + row_bytes);
        }
        device.queue().write_texture(texture, level, data, pitch);
        if (seed != 1) expected.push_back(std::move(packed));
      }
    }
    for (std::uint32_t level = 0; level < d.mip_level_count; ++level) {
      const auto size = mip_level_size(d, level);
      const std::uint32_t row_bytes = (size.width + block.width - 1) / block.width * *block.copy_size;
      const std::uint32_t rows = (size.height + block.height - 1) / block.height * size.depth_or_array_layers;
      EXPECT_EQ(read_level(texture, level, row_bytes, rows), expected[level]) << d.label << " " << level;
    }
  }

  // Too few bytes, a row shorter than the level's, and a level the texture lacks.
  auto small = device.create_texture({"small", {4, 4, 1}, 1, 1, TextureDimension::D2, TextureFormat::Rgba8Unorm,
                                      TextureUsage::kCopyDst});
  const std::vector<std::byte> bytes(64);
  const std::tuple<std::uint32_t, std::size_t, std::uint32_t> bad[] = {{0, 63, 16}, {0, 64, 12}, {1, 64, 16}};
  for (const auto& [level, size, pitch] : bad) {
    device.push_error_scope(ErrorFilter::Validation);
    device.queue().write_texture(small, level, std::span(bytes).first(size), pitch);
    EXPECT_TRUE(device.pop_error_scope().has_value()) << level << " " << size << " " << pitch;
  }
}

// A large image written a band of rows at a time, as a sliced upload does: a band that starts at or
// before the zeroing's progress through its level moves the progress past it with nothing zeroed,
// so no submission pays more than its bands; a band ahead of the progress, or the wrong shape for a
// band (a layered texture), pays the texture's zeroing whole first. Either way every level reads
// what was written, and a band off the level's end is refused.
TEST_F(Textures, BandsWrittenFromTheZeroingsProgressOnAreNotZeroedFirst) {
  auto& device = *device_;
  constexpr std::uint32_t kRow = 64 * 4;  // level 0's rows; level 1's are half
  struct Case {
    const char* name;
    std::uint32_t layers;
    std::uint64_t stepped;                  // bytes a zero step paid before the writes
    std::vector<std::array<std::uint32_t, 3>> bands;  // level, first row, rows: one submission each
    std::uint64_t zeroed;                   // by the first of those submissions
  };
  const Case cases[] = {
      {"in order, from the top", 1, 0, {{0, 0, 10}, {0, 10, 6}, {1, 0, 8}}, 0},
      {"in order, after a zero step", 1, 2 * kRow, {{0, 0, 10}, {0, 10, 6}, {1, 0, 8}}, 0},
      {"a level the steps passed", 1, 16 * kRow + 2 * kRow / 2, {{0, 0, 16}, {1, 0, 8}}, 0},
      {"a band ahead of the zeroing", 1, 0, {{0, 4, 12}, {0, 0, 4}, {1, 0, 8}}, 16 * kRow + 8 * kRow / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dirty_memory(1 << 16, 4);
    device.queue().submit();  // every earlier debt paid
    auto texture = device.create_texture({"banded", {64, 16, c.layers}, 2, 1, TextureDimension::D2,
                                          TextureFormat::Rgba8Unorm, TextureUsage::kCopyDst | TextureUsage::kCopySrc});
    if (c.stepped > 0) {
      EXPECT_EQ(device.queue().zero_step(c.stepped), c.stepped);
      device.poll(Wait::yes);
    }
    std::vector<std::vector<std::byte>> levels(2);
    for (std::uint32_t level = 0; level < 2; ++level) {
      levels[level].resize(std::size_t{kRow >> level} * (16 >> level));
      for (std::size_t i = 0; i < levels[level].size(); ++i) levels[level][i] = std::byte(1 + (i * 7 + level) % 251);
    }
    bool first = true;
    for (const auto& [level, row, rows] : c.bands) {
      const std::uint32_t pitch = kRow >> level;
      device.queue().write_texture_rows(texture, level, row, std::span(levels[level]).subspan(row * pitch, rows * pitch),
                                        pitch);
      // A zero step of no budget submits the writes and what they owe, and pays no other debt.
      const std::uint64_t before = testing::zeroed_bytes(device);
      static_cast<void>(device.queue().zero_step(0));
      device.poll(Wait::yes);
      EXPECT_EQ(testing::zeroed_bytes(device) - before, first ? c.zeroed : 0u) << level << " " << row;
      first = false;
    }
    EXPECT_EQ(testing::texture_zeroing_pending(device), 0u);
    for (std::uint32_t level = 0; level < 2; ++level) {
      EXPECT_EQ(read_level(texture, level, kRow >> level, 16 >> level), levels[level]) << "level " << level;
    }
  }

  // A band of a layered texture is refused, as is one past the level's last row.
  auto layered = device.create_texture({"layered", {64, 16, 2}, 1, 1, TextureDimension::D2, TextureFormat::Rgba8Unorm,
                                        TextureUsage::kCopyDst});
  auto flat = device.create_texture({"flat", {64, 16, 1}, 1, 1, TextureDimension::D2, TextureFormat::Rgba8Unorm,
                                     TextureUsage::kCopyDst});
  const std::vector<std::byte> two_rows(2 * kRow);
  const std::pair<const Texture*, std::uint32_t> bad[] = {{&layered, 0}, {&flat, 15}};
  for (const auto& [texture, row] : bad) {
    device.push_error_scope(ErrorFilter::Validation);
    device.queue().write_texture_rows(*texture, 0, row, two_rows, kRow);
    EXPECT_TRUE(device.pop_error_scope().has_value()) << texture->descriptor().label;
  }
}

TEST_F(Textures, ALevelViewDrawsIntoItsLevelAloneAndCopiesIt) {
  auto& device = *device_;
  const TextureDescriptor d{"mipped", {8, 4, 1}, 3, 1, TextureDimension::D2, TextureFormat::Rgba8Unorm,
                            TextureUsage::kRenderAttachment | TextureUsage::kCopySrc | TextureUsage::kCopyDst};
  auto texture = device.create_texture(d);
  const Texture level1 = device.create_level_view(texture, 1);
  ASSERT_TRUE(level1.valid());
  EXPECT_EQ(level1.descriptor().size.width, 4u);
  EXPECT_EQ(level1.descriptor().size.height, 2u);
  EXPECT_EQ(level1.descriptor().mip_level_count, 1u);
  // A view of the view is the same level's.
  const Texture again = device.create_level_view(level1, 0);
  auto encoder = device.create_command_encoder("clear level 1");
  encoder.begin_render_pass({"clear", {{again, {}, LoadOp::Clear, StoreOp::Store, {1.0, 0.0, 0.0, 1.0}}}, std::nullopt, std::nullopt})
      .end();
  device.queue().submit(encoder.finish());
  const std::vector<std::byte> red = [] {
    std::vector<std::byte> v;
    for (int i = 0; i < 4 * 2; ++i) v.insert(v.end(), {std::byte{255}, std::byte{0}, std::byte{0}, std::byte{255}});
    return v;
  }();
  EXPECT_EQ(read_level(texture, 1, 4 * 4, 2), red);
  EXPECT_EQ(read_level(level1, 0, 4 * 4, 2), red) << "a copy through the view moves its level";
  const auto untouched = [](const std::vector<std::byte>& b) {
    return std::all_of(b.begin(), b.end(), [](std::byte x) { return x == std::byte{0}; });
  };
  EXPECT_TRUE(untouched(read_level(texture, 0, 8 * 4, 4)));
  EXPECT_TRUE(untouched(read_level(texture, 2, 2 * 4, 1)));
  // A level the texture lacks.
  device.push_error_scope(ErrorFilter::Validation);
  EXPECT_FALSE(device.create_level_view(texture, 3).valid());
  EXPECT_TRUE(device.pop_error_scope());
}

}  // namespace
}  // namespace vey_render::vk::test
