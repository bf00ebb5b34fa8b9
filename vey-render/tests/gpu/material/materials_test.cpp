// The material binding on the device: what a fragment program reads through each slot of the
// 1024-texture array and from the rows, and textures whose levels are uploaded with or without
// their top levels, checked texel by texel against BC7 blocks decoded here from the format's own
// definition.
#include "vey-render/src/material/material.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "vey-render/src/vk/testing.hpp"
#include "vey-render/src/material/mip.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey-render/tests/support/material_probe.hpp"

namespace vey_render::material {
namespace {

namespace vk = vey_render::vk;
using Texel = std::array<std::uint8_t, 4>;
using vey_asset::texture::LevelBytes;
using vey_asset::texture::TextureEncoding;

constexpr std::uint64_t kMib = 1ull << 20;
using probing::kEverySlot;

// A BC7 block in mode 6 (one subset, 7-bit RGBA endpoints with a p-bit each, 4-bit indices) with
// random contents, and its 16 texels as the format defines them.
struct Bc7Block {
  std::array<std::uint8_t, 16> bytes{};
  std::array<Texel, 16> texels{};
};

Bc7Block random_mode_6(std::mt19937& rng) {
  static constexpr std::array<std::uint32_t, 16> kWeights{0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
  Bc7Block block;
  std::uint32_t at = 0;  // bits are packed from the least significant bit of byte 0 on
  const auto put = [&](std::uint32_t value, std::uint32_t bits) {
    for (std::uint32_t i = 0; i < bits; ++i, ++at)
      if ((value >> i) & 1u) block.bytes[at / 8] |= static_cast<std::uint8_t>(1u << (at % 8));
  };
  put(1u << 6, 7);  // mode 6: six zero bits, then a one
  std::uint32_t endpoint[2][4];
  for (int channel = 0; channel < 4; ++channel) {
    for (auto& e : endpoint) {
      e[channel] = static_cast<std::uint32_t>(rng() % 128);
      put(e[channel], 7);
    }
  }
  const std::uint32_t p[2] = {static_cast<std::uint32_t>(rng() % 2), static_cast<std::uint32_t>(rng() % 2)};
  put(p[0], 1);
  put(p[1], 1);
  for (std::uint32_t t = 0; t < 16; ++t) {
    // The first texel's index has an implicit leading zero bit.
    const auto index = static_cast<std::uint32_t>(t == 0 ? rng() % 8 : rng() % 16);
    put(index, t == 0 ? 3 : 4);
    const std::uint32_t w = kWeights[index];
    for (int channel = 0; channel < 4; ++channel) {
      const std::uint32_t e0 = (endpoint[0][channel] << 1) | p[0];
      const std::uint32_t e1 = (endpoint[1][channel] << 1) | p[1];
      block.texels[t][channel] = static_cast<std::uint8_t>(((64 - w) * e0 + w * e1 + 32) >> 6);
    }
  }
  EXPECT_EQ(at, 128u);
  return block;
}

// One level: its blocks' bytes, and its own texels (a level smaller than a block keeps the block's
// top-left corner).
struct Level {
  std::uint32_t width;
  std::uint32_t height;
  std::vector<std::uint8_t> bytes;
  std::vector<Texel> texels;  // row by row
};

Level random_bc7_level(std::mt19937& rng, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t across = (width + 3) / 4;
  const std::uint32_t down = (height + 3) / 4;
  Level level{width, height, {}, std::vector<Texel>(std::size_t{width} * height)};
  for (std::uint32_t by = 0; by < down; ++by) {
    for (std::uint32_t bx = 0; bx < across; ++bx) {
      const auto block = random_mode_6(rng);
      level.bytes.insert(level.bytes.end(), block.bytes.begin(), block.bytes.end());
      for (std::uint32_t t = 0; t < 16; ++t) {
        const std::uint32_t x = bx * 4 + t % 4;
        const std::uint32_t y = by * 4 + t / 4;
        if (x < width && y < height) level.texels[std::size_t{y} * width + x] = block.texels[t];
      }
    }
  }
  return level;
}

class MaterialsOnDevice : public vk::test::GpuMemoryTest {
 protected:

  struct Probed {
    std::vector<Texel> texels;  // the sampled floats, as bytes
    std::vector<std::uint32_t> rows;
  };

  // Runs the probe program over `group`: `count` texels of level `level` (width × height) of slot
  // `slot`, or level 0 of slots 0…count−1 with `kEverySlot`; and the first `row_words` of the rows.
  Probed probe(const Materials& materials, std::size_t group, std::uint32_t slot, std::uint32_t level,
               std::uint32_t width, std::uint32_t height, std::uint32_t count, std::uint32_t row_words) {
    const auto [sampled, copied] =
        probing::dispatch_probe(*device_, materials, group, slot, level, width, height, count, row_words);
    Probed out;
    const auto bytes = read(sampled, 0, std::uint64_t{count} * 16);
    for (std::uint32_t i = 0; i < count; ++i) {
      float f[4];
      std::memcpy(f, bytes.data() + std::size_t{i} * 16, 16);
      Texel t{};
      for (int c = 0; c < 4; ++c) t[c] = static_cast<std::uint8_t>(std::lround(std::clamp(f[c], 0.0f, 1.0f) * 255.0f));
      out.texels.push_back(t);
    }
    out.rows = read_words(copied, row_words);
    return out;
  }

};

std::vector<std::uint32_t> words_of(std::span<const vey_shader_common::Material> rows) {
  std::vector<std::uint32_t> words(rows.size() * 16);
  std::memcpy(words.data(), rows.data(), rows.size_bytes());
  return words;
}

constexpr Texel kWhite{255, 255, 255, 255};
constexpr Texel kFlatNormal{128, 128, 0, 255};

TEST_F(MaterialsOnDevice, WithNoKindsEverySlotIsAFallbackAndTheRowsHoldTheDefaultRow) {
  auto materials = Materials::make(context());
  ASSERT_TRUE(materials);
  // Three 1 × 1 fallbacks (4, 4 and 2 bytes) and one 64-byte row.
  EXPECT_EQ(memory_->counted(memory::Subsystem::Textures), 74u);
  const auto default_words = words_of(std::array{default_row()});
  for (std::size_t group = 0; group < kAnisotropyClamps.size(); ++group) {
    const auto probed = probe(*materials, group, kEverySlot, 0, 1, 1, kSlots, 16);
    ASSERT_EQ(probed.texels.size(), kSlots);
    for (std::uint32_t slot = 0; slot < kSlots; ++slot) {
      ASSERT_EQ(probed.texels[slot], slot == 2 ? kFlatNormal : kWhite) << "group " << group << " slot " << slot;
    }
    EXPECT_EQ(probed.rows, default_words) << "group " << group;
  }
}

TEST_F(MaterialsOnDevice, RebuildPutsKindsTexturesInOrderAfterTheFallbacksAndCutsAt1024) {
  auto materials = Materials::make(context());
  ASSERT_TRUE(materials);
  // Texture t of all kinds together is a 1 × 1 linear texture of its own colour.
  const auto colour = [](std::uint32_t t) {
    return Texel{static_cast<std::uint8_t>(t & 0xFF), static_cast<std::uint8_t>(t >> 8), 77, 255};
  };
  const std::array<std::uint32_t, 4> counts{2, 0, 1018, 3};  // 3 + 2 + 1018 = 1023: one of the last three fits
  std::vector<std::vector<pass::Target>> kinds;
  std::uint32_t t = 0;
  for (const auto count : counts) {
    auto& kind = kinds.emplace_back();
    for (std::uint32_t i = 0; i < count; ++i, ++t) {
      const Texel texel = colour(t);
      auto made = solid(context(), vk::TextureFormat::Rgba8Unorm, std::as_bytes(std::span(texel)));
      ASSERT_TRUE(made);
      kind.push_back(std::move(*made));
    }
  }
  const auto spans = [&](std::size_t n) {
    std::vector<KindTextures> out;
    for (std::size_t k = 0; k < n; ++k) out.emplace_back(kinds[k]);
    return out;
  };
  // New rows are bound by the rebuild that follows them.
  // Every field differs, so the program's reading of the shared record shows its layout.
  vey_shader_common::Material first{};
  first.base_colour = {0.125f, 0.25f, 0.375f, 0.5f};
  first.emissive = {0.625f, 0.75f, 0.875f};
  first.roughness = 0.0625f;
  first.metallic = 0.9375f;
  first.base_colour_texture = 3;
  first.normal_texture = 4;
  first.metallic_roughness_texture = 5;
  first.emissive_texture = 6;
  const std::array rows{first, default_row()};
  auto buffer = rows_buffer(context(), rows);
  ASSERT_TRUE(buffer);
  materials->replace_rows(std::move(*buffer));

  materials->rebuild(*device_, spans(kinds.size()));
  auto probed = probe(*materials, 3, kEverySlot, 0, 1, 1, kSlots, 32);
  for (std::uint32_t slot = 0; slot < kSlots; ++slot) {
    const Texel expected = slot == 2 ? kFlatNormal : slot < 3 ? kWhite : colour(slot - 3);
    ASSERT_EQ(probed.texels[slot], expected) << "slot " << slot;
  }
  EXPECT_EQ(probed.rows, words_of(rows));

  // With only the first kind, the slots after its two textures show white again.
  materials->rebuild(*device_, spans(1));
  probed = probe(*materials, 1, kEverySlot, 0, 1, 1, kSlots, 0);
  for (std::uint32_t slot = 0; slot < kSlots; ++slot) {
    const Texel expected = slot == 2 ? kFlatNormal : (slot == 3 || slot == 4) ? colour(slot - 3) : kWhite;
    ASSERT_EQ(probed.texels[slot], expected) << "slot " << slot;
  }
}

// A level of plain texels: random bytes, `channels` per texel; the channels a format lacks sample
// as 0, and a missing alpha as 1.
Level random_plain_level(std::mt19937& rng, std::uint32_t width, std::uint32_t height, std::uint32_t channels) {
  Level level{width, height, {}, std::vector<Texel>(std::size_t{width} * height)};
  for (auto& texel : level.texels) {
    texel = {0, 0, 0, 255};
    for (std::uint32_t c = 0; c < channels; ++c) {
      texel[c] = static_cast<std::uint8_t>(rng());
      level.bytes.push_back(texel[c]);
    }
  }
  return level;
}

// The texel's colour channels taken from the sRGB encoding to linear values, by the standard's
// curve; alpha stays.
Texel linear_of(Texel t) {
  for (int c = 0; c < 3; ++c) {
    const double v = t[c] / 255.0;
    const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    t[c] = static_cast<std::uint8_t>(std::lround(linear * 255.0));
  }
  return t;
}

struct UploadCase {
  TextureEncoding encoding;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t levels;
  std::uint32_t skip;
};

TEST_F(MaterialsOnDevice, LevelsDownToOneTexelUploadAndSampleAsDecodedWithAndWithoutSkippedLevels) {
  const UploadCase cases[] = {
      {TextureEncoding::Bc7Linear, 16, 16, 5, 0},  // 16, 8, 4, 2, 1
      {TextureEncoding::Bc7Linear, 16, 16, 5, 2},  // from 4 × 4 on
      {TextureEncoding::Bc7Linear, 16, 4, 5, 0},   // 8 × 2, 4 × 1, 2 × 1, 1 × 1: rows below a block
      {TextureEncoding::Bc7Linear, 32, 8, 6, 1},
      {TextureEncoding::Bc7Linear, 64, 16, 7, 2},  // 16 × 4 down to 1 × 1
      {TextureEncoding::Bc7Srgb, 16, 8, 5, 1},     // sampled as linear values
      {TextureEncoding::Rgba8Linear, 12, 5, 4, 0},  // rows of 48 bytes, odd levels
      {TextureEncoding::Rgba8Linear, 12, 5, 4, 1},
      {TextureEncoding::Rg8, 7, 3, 3, 1},           // rows of 6 and 2 bytes
  };
  std::mt19937 rng(2312);
  for (const auto& c : cases) {
    const auto& facts = vey_asset::texture::facts(c.encoding);
    SCOPED_TRACE(testing::Message() << facts.name << " " << c.width << "x" << c.height << " skip " << c.skip);
    std::vector<Level> levels;
    std::vector<LevelBytes> bytes;
    for (std::uint32_t i = 0; i < c.levels; ++i) {
      const std::uint32_t w = std::max(c.width >> i, 1u);
      const std::uint32_t h = std::max(c.height >> i, 1u);
      levels.push_back(facts.block_side > 1 ? random_bc7_level(rng, w, h) : random_plain_level(rng, w, h, facts.block_bytes));
      bytes.emplace_back(levels.back().bytes);
    }
    auto texture = vey_asset::texture::Texture::make(c.encoding, c.width, c.height, std::move(bytes));
    ASSERT_TRUE(texture);
    auto materials = Materials::make(context());
    ASSERT_TRUE(materials);
    const auto before = memory_->counted(memory::Subsystem::Textures);
    auto target = upload_texture(context(), *texture, c.skip);
    ASSERT_TRUE(target);
    const auto& top = levels[c.skip];
    EXPECT_EQ(target->size, (pass::Size{top.width, top.height}));
    const auto& d = target->texture.get().descriptor();
    EXPECT_EQ(d.format, format_of(c.encoding));
    EXPECT_EQ(d.mip_level_count, c.levels - c.skip);
    std::uint64_t held = 0;
    for (std::uint32_t i = c.skip; i < c.levels; ++i) held += levels[i].bytes.size();
    EXPECT_EQ(memory_->counted(memory::Subsystem::Textures) - before, held);

    const std::array<pass::Target, 1> kind{std::move(*target)};
    const std::array<KindTextures, 1> kinds{KindTextures(kind)};
    materials->rebuild(*device_, kinds);
    for (std::uint32_t m = 0; m + c.skip < c.levels; ++m) {
      const auto& level = levels[c.skip + m];
      const auto probed = probe(*materials, 0, kFallbacks, m, level.width, level.height,
                                level.width * level.height, 0);
      for (std::size_t i = 0; i < level.texels.size(); ++i) {
        const Texel expected = c.encoding == TextureEncoding::Bc7Srgb ? linear_of(level.texels[i]) : level.texels[i];
        for (int channel = 0; channel < 4; ++channel) {
          // The sRGB decoding may round either way; a plain texel reads back exactly.
          ASSERT_NEAR(probed.texels[i][channel], expected[channel], c.encoding == TextureEncoding::Bc7Srgb ? 1 : 0)
              << "mip " << m << " texel " << i % level.width << "," << i / level.width << " channel " << channel;
        }
      }
    }
  }
}

TEST_F(MaterialsOnDevice, ASkipPastTheLastLevelKeepsTheLastLevelAlone) {
  std::mt19937 rng(41);
  std::vector<Level> levels;
  std::vector<LevelBytes> bytes;
  for (const auto& [w, h] : {std::pair{4u, 2u}, {2u, 1u}, {1u, 1u}}) {
    levels.push_back(random_plain_level(rng, w, h, 4));
    bytes.emplace_back(levels.back().bytes);
  }
  auto texture = vey_asset::texture::Texture::make(TextureEncoding::Rgba8Linear, 4, 2, std::move(bytes));
  ASSERT_TRUE(texture);
  auto materials = Materials::make(context());
  ASSERT_TRUE(materials);
  auto target = upload_texture(context(), *texture, 9);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->size, (pass::Size{1, 1}));
  EXPECT_EQ(target->texture.get().descriptor().mip_level_count, 1u);
  const std::array<pass::Target, 1> kind{std::move(*target)};
  const std::array<KindTextures, 1> kinds{KindTextures(kind)};
  materials->rebuild(*device_, kinds);
  EXPECT_EQ(probe(*materials, 0, kFallbacks, 0, 1, 1, 1, 0).texels, levels[2].texels);
}

TEST_F(MaterialsOnDevice, RefusalsReturnTheTexturesAccountAndReleaseWhatWasMade) {
  // The line sits exactly at what the device holds: nothing more fits.
  const vk::MemoryFigures full{256 * kMib + 4096, 4096};
  // The two white fallbacks pass; the flat normal (2 bytes) is refused.
  vk::testing::fake_memory_figures(*device_, full, 3);  // the line's own reading and two resources
  memory_.emplace(memory::Memory::of(*device_));
  auto refused = Materials::make(context());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (memory::OutOfBudget{memory::Subsystem::Textures, quality::Bytes{2}}));
  EXPECT_EQ(memory_->counted(memory::Subsystem::Textures), 0u);

  // A 64 × 64 BC7 texture from level 1 on: 32, 16, 8, 4, 2, 1 → 64 + 16 + 4 + 1 + 1 + 1 blocks.
  std::vector<LevelBytes> bytes;
  for (std::uint32_t i = 0; i < 7; ++i)
    bytes.emplace_back(vey_asset::texture::level_size(TextureEncoding::Bc7Srgb, 64, 64, i), std::uint8_t{0});
  auto texture = vey_asset::texture::Texture::make(TextureEncoding::Bc7Srgb, 64, 64, std::move(bytes));
  ASSERT_TRUE(texture);
  vk::testing::fake_memory_figures(*device_, full);
  auto upload = upload_texture(context(), *texture, 1);
  ASSERT_FALSE(upload);
  EXPECT_EQ(upload.error(), (memory::OutOfBudget{memory::Subsystem::Textures, quality::Bytes{87 * 16}}));
  auto rows = rows_buffer(context(), {});
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error(), (memory::OutOfBudget{memory::Subsystem::Textures, quality::Bytes{64}}));
  EXPECT_EQ(memory_->counted(memory::Subsystem::Textures), 0u);
  vk::testing::real_memory_figures(*device_);
}

}  // namespace
}  // namespace vey_render::material
