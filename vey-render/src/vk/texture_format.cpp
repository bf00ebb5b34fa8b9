/*
 * Tells how the texels of each format group into blocks, how large a mip level is and how a level
 * lies in linear memory. The copy layout builds on the other two answers: the format gives the
 * block, the level gives the texels, and dividing one by the other gives rows. The sRGB functions
 * stand apart and only map or test format values. Nothing here keeps state or calls the device, so
 * order of calls does not matter.
 */
#include "vey-render/src/vk/texture_format.hpp"

#include <algorithm>

namespace vey_render::vk {

BlockInfo block_info(TextureFormat format) {
  using F = TextureFormat;
  const auto plain = [](std::uint32_t bytes) { return BlockInfo{1, 1, bytes, {}, {}, false, false, false}; };
  const auto bc = [](std::uint32_t bytes) { return BlockInfo{4, 4, bytes, {}, {}, false, false, true}; };
  switch (format) {
    case F::R8Unorm: return plain(1);
    case F::Rg8Unorm: return plain(2);
    case F::Rgba8Unorm:
    case F::Rgba8UnormSrgb:
    case F::Bgra8Unorm:
    case F::Bgra8UnormSrgb: return plain(4);
    case F::R16Float: return plain(2);
    case F::Rg16Float: return plain(4);
    case F::Rgba16Float: return plain(8);
    case F::R32Float: return plain(4);
    case F::Rg32Float: return plain(8);
    case F::Rgba32Float: return plain(16);
    case F::R32Uint: return plain(4);
    case F::Rg11b10Float: return plain(4);
    case F::Depth16Unorm: return {1, 1, 2, 2, {}, true, false, false};
    case F::Depth24Plus: return {1, 1, {}, {}, {}, true, false, false};
    case F::Depth24PlusStencil8: return {1, 1, {}, {}, 1, true, true, false};
    case F::Depth32Float: return {1, 1, 4, 4, {}, true, false, false};
    case F::Depth32FloatStencil8: return {1, 1, {}, 4, 1, true, true, false};
    case F::Bc1RgbaUnorm:
    case F::Bc1RgbaUnormSrgb: return bc(8);
    case F::Bc5RgUnorm:
    case F::Bc5RgSnorm:
    case F::Bc7RgbaUnorm:
    case F::Bc7RgbaUnormSrgb: return bc(16);
  }
  // Reached only by a value outside the enumerators, since each of them has its case; without a
  // default, a compiler can warn when a new format is left out.
  return plain(4);
}

Extent3d mip_level_size(const TextureDescriptor& d, std::uint32_t level) {
  // Shifting a 32-bit number by 32 or more is undefined, so such levels count as 0 before the
  // clamp. A width of 5 gives 2 at level 1 and, from 0 raised, 1 at level 3.
  const auto halve = [level](std::uint32_t n) { return std::max<std::uint32_t>(1, level >= 32 ? 0 : n >> level); };
  switch (d.dimension) {
    case TextureDimension::D1: return {halve(d.size.width), 1, d.size.depth_or_array_layers};
    case TextureDimension::D2: return {halve(d.size.width), halve(d.size.height), d.size.depth_or_array_layers};
    case TextureDimension::D3: return {halve(d.size.width), halve(d.size.height), halve(d.size.depth_or_array_layers)};
  }
  return d.size;
}

CopyLayout copy_layout(const TextureDescriptor& d, std::uint32_t level, std::uint32_t bytes_per_row) {
  CopyLayout l;
  l.block = block_info(d.format);
  l.size = mip_level_size(d, level);
  l.block_bytes = l.block.copy_size.value_or(0);
  const std::uint64_t rows = (l.size.height + l.block.height - 1) / l.block.height;
  l.row_bytes = std::uint64_t{(l.size.width + l.block.width - 1) / l.block.width} * l.block_bytes;
  // The last row counts only its own bytes, not the whole stride. A 10 × 10 Bc1 level of one layer
  // with a stride of 256 has 3 rows of 3 blocks: 24 bytes a row, 256 × 2 + 24 = 536 in all.
  l.needed = std::uint64_t{bytes_per_row} * (rows * l.size.depth_or_array_layers - 1) + l.row_bytes;
  const bool volume = d.dimension == TextureDimension::D3;
  l.layers = volume ? 1 : l.size.depth_or_array_layers;
  l.depth = volume ? l.size.depth_or_array_layers : 1;
  return l;
}

std::optional<TextureFormat> srgb_twin(TextureFormat format) {
  using F = TextureFormat;
  switch (format) {
    case F::Rgba8Unorm: return F::Rgba8UnormSrgb;
    case F::Rgba8UnormSrgb: return F::Rgba8Unorm;
    case F::Bgra8Unorm: return F::Bgra8UnormSrgb;
    case F::Bgra8UnormSrgb: return F::Bgra8Unorm;
    case F::Bc1RgbaUnorm: return F::Bc1RgbaUnormSrgb;
    case F::Bc1RgbaUnormSrgb: return F::Bc1RgbaUnorm;
    case F::Bc7RgbaUnorm: return F::Bc7RgbaUnormSrgb;
    case F::Bc7RgbaUnormSrgb: return F::Bc7RgbaUnorm;
    default: return std::nullopt;
  }
}

bool is_srgb(TextureFormat format) {
  using F = TextureFormat;
  return format == F::Rgba8UnormSrgb || format == F::Bgra8UnormSrgb || format == F::Bc1RgbaUnormSrgb ||
         format == F::Bc7RgbaUnormSrgb;
}

}  // namespace vey_render::vk
