#pragma once
// Texture formats, dimensions and descriptions, and what the API says of each format's blocks.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vey_render::vk {

enum class TextureFormat : std::uint8_t {
  R8Unorm,
  Rg8Unorm,
  Rgba8Unorm,
  Rgba8UnormSrgb,
  Bgra8Unorm,
  Bgra8UnormSrgb,
  R16Float,
  Rg16Float,
  Rgba16Float,
  R32Float,
  Rg32Float,
  Rgba32Float,
  R32Uint,
  Rg11b10Float,
  Depth16Unorm,
  Depth24Plus,
  Depth24PlusStencil8,
  Depth32Float,
  Depth32FloatStencil8,
  Bc1RgbaUnorm,
  Bc1RgbaUnormSrgb,
  Bc5RgUnorm,
  Bc5RgSnorm,
  Bc7RgbaUnorm,
  Bc7RgbaUnormSrgb,
};

// The blocks of a format: their size in texels, and the bytes a copy moves per block, for the
// whole format and for its depth and stencil aspects. A combined depth-stencil format has no
// whole-format copy size; Depth24Plus's depth cannot be copied at all.
struct BlockInfo {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::optional<std::uint32_t> copy_size;
  std::optional<std::uint32_t> depth_copy_size;
  std::optional<std::uint32_t> stencil_copy_size;
  bool depth = false;
  bool stencil = false;
  bool compressed = false;
};

[[nodiscard]] BlockInfo block_info(TextureFormat format);

enum class TextureDimension : std::uint8_t { D1, D2, D3 };

namespace TextureUsage {
inline constexpr std::uint32_t kCopySrc = 1u << 0;
inline constexpr std::uint32_t kCopyDst = 1u << 1;
inline constexpr std::uint32_t kTextureBinding = 1u << 2;
inline constexpr std::uint32_t kStorageBinding = 1u << 3;
inline constexpr std::uint32_t kRenderAttachment = 1u << 4;
}  // namespace TextureUsage

struct Extent3d {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint32_t depth_or_array_layers = 1;
};

struct TextureDescriptor {
  std::string label;
  Extent3d size;
  std::uint32_t mip_level_count = 1;
  std::uint32_t sample_count = 1;
  TextureDimension dimension = TextureDimension::D2;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::uint32_t usage = 0;
  // Other formats that views of the texture may take (`Device::create_format_view`): only the
  // sRGB or plain coding of the same texels.
  std::vector<TextureFormat> view_formats;
};

// The same texels with their coding swapped: the plain format of an sRGB one and the sRGB format
// of a plain one; none for a format without such a twin.
[[nodiscard]] std::optional<TextureFormat> srgb_twin(TextureFormat format);
[[nodiscard]] bool is_srgb(TextureFormat format);

// The size of a mip level by the API's rule: each axis halves, rounding down, to at least 1; array
// layers of 1-D and 2-D textures stay.
[[nodiscard]] Extent3d mip_level_size(const TextureDescriptor& descriptor, std::uint32_t level);

// Where one mip level lies in linear memory whose rows of blocks start `bytes_per_row` apart: the
// shape every copy between a buffer and a texture checks and records.
struct CopyLayout {
  BlockInfo block;
  Extent3d size;                  // the level, in texels
  std::uint32_t block_bytes = 0;  // 0: the format as a whole cannot be copied
  std::uint64_t row_bytes = 0;    // one row of blocks
  std::uint64_t needed = 0;       // from the first byte to the end of the last row
  std::uint32_t layers = 1;       // array layers (1 for a 3-D texture)
  std::uint32_t depth = 1;        // depth slices (1 unless 3-D)
};

[[nodiscard]] CopyLayout copy_layout(const TextureDescriptor& descriptor, std::uint32_t level,
                                     std::uint32_t bytes_per_row);

}  // namespace vey_render::vk
