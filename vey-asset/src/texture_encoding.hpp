#pragma once
// The eight texel encodings a built texture may use, with the Vulkan format each one stands for,
// and the roles a texture plays in a mesh material.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vey-common/src/error/describe.hpp"

namespace vey_asset::texture {

enum class TextureEncoding : std::uint8_t {
  Bc7Srgb,
  Bc7Linear,
  Bc5Unorm,
  Bc5Snorm,
  Rgba8Srgb,
  Rgba8Linear,
  Rg8,
  Rg11b10Float,
};

inline constexpr std::array<TextureEncoding, 8> kAllEncodings{
    TextureEncoding::Bc7Srgb,   TextureEncoding::Bc7Linear,   TextureEncoding::Bc5Unorm,
    TextureEncoding::Bc5Snorm,  TextureEncoding::Rgba8Srgb,   TextureEncoding::Rgba8Linear,
    TextureEncoding::Rg8,       TextureEncoding::Rg11b10Float,
};

struct EncodingFacts {
  std::string_view name;
  std::uint32_t vk_format;
  std::uint32_t block_side;   // texels per block edge: 4 for the block-compressed encodings
  std::uint32_t block_bytes;  // bytes per block
};

[[nodiscard]] const EncodingFacts& facts(TextureEncoding encoding);
[[nodiscard]] std::optional<TextureEncoding> encoding_of_vk_format(std::uint32_t vk_format);
[[nodiscard]] inline bool block_compressed(TextureEncoding encoding) {
  return facts(encoding).block_side > 1;
}

// The data format descriptor as it stands in a KTX2 file: its total size (u32 little-endian)
// followed by one basic descriptor block for the encoding's Vulkan format.
[[nodiscard]] std::span<const std::uint8_t> descriptor(TextureEncoding encoding);

enum class Map : std::uint8_t { BaseColour, Normal, MetallicRoughness, Emissive };

// Both are described by their value names ("Bc7Srgb", "BaseColour").
[[nodiscard]] vey_common::error::describing::UnitVariant describe(TextureEncoding encoding);
[[nodiscard]] vey_common::error::describing::UnitVariant describe(Map map);

}  // namespace vey_asset::texture
