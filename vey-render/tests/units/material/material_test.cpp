// The material module's CPU rules: how many top levels a texture may leave out, the GPU format of
// each texture encoding, and the default material row.
#include "vey-render/src/material/material.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vey-asset/src/texture_encoding.hpp"
#include "vey-render/src/vk/format_code.hpp"

namespace vey_render::material {
namespace {

using vey_asset::texture::TextureEncoding;

// A texture of the given shape whose level bytes are the sizes the asset reader demands.
vey_asset::texture::Texture shaped(TextureEncoding encoding, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t levels) {
  std::vector<vey_asset::texture::LevelBytes> bytes;
  for (std::uint32_t i = 0; i < levels; ++i)
    bytes.emplace_back(vey_asset::texture::level_size(encoding, width, height, i), std::uint8_t{0});
  auto texture = vey_asset::texture::Texture::make(encoding, width, height, std::move(bytes));
  EXPECT_TRUE(texture.has_value()) << width << "x" << height << " levels " << levels;
  return std::move(*texture);
}

struct SkipCase {
  std::string what;
  TextureEncoding encoding;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t levels;
  // Each of these wanted values must lead to the same skip, which shows where a limit takes over
  // from the request.
  std::vector<std::uint32_t> wanted;
  std::uint32_t skip;  // the same for every wanted value
};

// The skip is the wanted number cut back until the new top level has both sides at least 16 texels
// and made of whole blocks, and at least one level is left. For 2048 with 12 levels, 11 wanted
// gives 7, as 2048 >> 7 = 16; with 3 levels, 5 wanted gives 2. For 256 x 64 the short side
// decides: 64 >> 2 = 16, so 3 wanted gives 2. A BC7 side of 36 would become 18, which is no
// multiple of 4, so nothing is skipped.
TEST(WindowSkip, LeavesOutLevelsDownToSixteenTexelsOfWholeBlocks) {
  const std::vector<SkipCase> cases{
      {"2048 BC7, down to 256", TextureEncoding::Bc7Srgb, 2048, 2048, 12, {3}, 3},
      {"64, stops at 16", TextureEncoding::Rgba8Linear, 64, 64, 7, {5}, 2},
      {"64 BC7, stops at 16", TextureEncoding::Bc7Linear, 64, 64, 7, {5, 2}, 2},
      {"36 BC7: 18 is not whole blocks", TextureEncoding::Bc7Srgb, 36, 36, 6, {1}, 0},
      {"36 RGBA8: 18 is fine", TextureEncoding::Rgba8Srgb, 36, 36, 6, {1}, 1},
      {"24: 12 is below 16", TextureEncoding::Bc7Srgb, 24, 24, 5, {0, 1, 2, 4, 1000}, 0},
      {"24 RG8: 12 is below 16", TextureEncoding::Rg8, 24, 24, 5, {1, 3}, 0},
      {"1 x 1", TextureEncoding::Rgba8Srgb, 1, 1, 1, {0, 1, 7, 0xFFFFFFFFu}, 0},
      {"nothing wanted", TextureEncoding::Bc7Srgb, 2048, 2048, 12, {0}, 0},
      {"more than the levels: the last whole 16", TextureEncoding::Bc7Srgb, 2048, 2048, 12, {11, 40}, 7},
      {"a short chain caps the skip", TextureEncoding::Bc7Srgb, 2048, 2048, 3, {5}, 2},
      {"one level only", TextureEncoding::Bc7Srgb, 2048, 2048, 1, {4}, 0},
      {"a side below 16 cannot shrink at all", TextureEncoding::Rgba8Linear, 256, 8, 9, {3}, 0},
      {"the short side stops it", TextureEncoding::Rgba8Linear, 256, 64, 9, {3}, 2},
      {"8-wide BC5 keeps its full width", TextureEncoding::Bc5Unorm, 8, 64, 7, {2}, 0},
  };
  for (const auto& c : cases) {
    // One texture serves all the wanted values of a case, as only the request differs between
    // them.
    const auto texture = shaped(c.encoding, c.width, c.height, c.levels);
    for (const auto wanted : c.wanted) EXPECT_EQ(window_skip(texture, wanted), c.skip) << c.what << ", wanted " << wanted;
  }
}

TEST(Encodings, EachEncodingUploadsAsTheFormatTheAssetReaderNames) {
  using vk::TextureFormat;
  const std::vector<std::pair<TextureEncoding, TextureFormat>> table{
      {TextureEncoding::Bc7Srgb, TextureFormat::Bc7RgbaUnormSrgb}, {TextureEncoding::Bc7Linear, TextureFormat::Bc7RgbaUnorm},
      {TextureEncoding::Bc5Unorm, TextureFormat::Bc5RgUnorm},      {TextureEncoding::Bc5Snorm, TextureFormat::Bc5RgSnorm},
      {TextureEncoding::Rgba8Srgb, TextureFormat::Rgba8UnormSrgb}, {TextureEncoding::Rgba8Linear, TextureFormat::Rgba8Unorm},
      {TextureEncoding::Rg8, TextureFormat::Rg8Unorm},             {TextureEncoding::Rg11b10Float, TextureFormat::Rg11b10Float},
  };
  // Ties the table to the full list of encodings, so a newly added encoding fails here until it
  // gets a row.
  ASSERT_EQ(table.size(), vey_asset::texture::kAllEncodings.size());
  for (const auto& [encoding, format] : table) {
    const auto name = std::string(vey_asset::texture::facts(encoding).name);
    EXPECT_EQ(format_of(encoding), format) << name;
    // The asset side's Vulkan format comes from the file's data format descriptor.
    EXPECT_EQ(vk::vulkan_format_code(format_of(encoding)),
              vey_asset::texture::facts(encoding).vk_format) << name;
    // The renderer's block facts must equal the asset side's, because the level bytes are sized by
    // the asset side's rule. A differing block side or byte count would make the two disagree on
    // how many bytes a level holds.
    const auto block = vk::block_info(format);
    EXPECT_EQ(block.width, vey_asset::texture::facts(encoding).block_side) << name;
    EXPECT_EQ(block.copy_size, vey_asset::texture::facts(encoding).block_bytes) << name;
  }
}

TEST(DefaultRow, IsWhiteRoughNotMetallicWithTheFallbackTexturesAsWords) {
  const auto row = default_row();
  std::uint32_t words[16];
  // The row has to be exactly 16 words of 4 bytes, or the copy below would leave words unset or
  // run past the array.
  static_assert(sizeof(words) == sizeof(row));
  // Copying the bytes allows floats and integers to be compared in one pass as raw words. It also
  // notices a field that has moved, or an index stored as a float.
  std::memcpy(words, &row, sizeof(row));
  // The bits of 1.0f in IEEE 754 single precision.
  constexpr std::uint32_t kOne = 0x3F800000u;
  // Words 0 to 3 and word 7 are the float 1.0, words 10 and 11 are the integers 2 and 1, and the
  // rest are zero.
  const std::uint32_t expected[16] = {kOne, kOne, kOne, kOne, 0, 0, 0, kOne, 0, 0, 2, 1, 0, 0, 0, 0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(words[i], expected[i]) << "word " << i;
}

}  // namespace
}  // namespace vey_render::material
