#pragma once
// Writes KTX2 files of one 2-D image, with levels plain or zstd-compressed, sound or damaged on
// purpose. The data format descriptor is composed here from its fields as the Khronos Data Format
// Specification lays out a basic descriptor block, independently of the reader's table.
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "vey-asset/tests/forge/bytes.hpp"

namespace vey_asset::forge {

// Vulkan format numbers of the eight encodings.
namespace vk {
inline constexpr std::uint32_t kBc7Srgb = 146;
inline constexpr std::uint32_t kBc7Unorm = 145;
inline constexpr std::uint32_t kBc5Unorm = 141;
inline constexpr std::uint32_t kBc5Snorm = 142;
inline constexpr std::uint32_t kRgba8Srgb = 43;
inline constexpr std::uint32_t kRgba8Unorm = 37;
inline constexpr std::uint32_t kRg8Unorm = 16;
inline constexpr std::uint32_t kB10g11r11Ufloat = 122;
}  // namespace vk

struct DfdSample {
  std::uint16_t bit_offset;
  std::uint8_t bits;        // written as bits − 1
  std::uint8_t channel;     // channel type, low four bits
  std::uint8_t qualifiers;  // linear 1, exponent 2, signed 4, float 8: high four bits
  std::uint32_t lower;
  std::uint32_t upper;
};

struct DfdBasic {
  std::uint8_t model;
  std::uint8_t primaries;
  std::uint8_t transfer;
  std::uint8_t flags;
  std::uint8_t block_width;   // texels, written as width − 1
  std::uint8_t block_height;  // texels, written as height − 1
  std::uint8_t bytes_plane0;
  std::vector<DfdSample> samples;
};

// The fields of the basic descriptor block of one of the eight formats.
[[nodiscard]] DfdBasic dfd_fields(std::uint32_t vk_format);
// The descriptor as stored: the total size (u32) then the block.
[[nodiscard]] Bytes dfd_bytes(const DfdBasic& block);

// The size of level `level` of a texture of that format and size.
[[nodiscard]] std::uint64_t due_size(std::uint32_t vk_format, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t level);
// `count` levels of due size holding a recognisable pattern.
[[nodiscard]] std::vector<Bytes> pattern_levels(std::uint32_t vk_format, std::uint32_t width,
                                                std::uint32_t height, std::uint32_t count);

struct Ktx2Spec {
  std::uint32_t vk_format = vk::kRgba8Unorm;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::vector<Bytes> levels;  // uncompressed contents, level 0 first
  bool zstd = false;
  int zstd_level = 3;

  // Ways to damage the file.
  std::optional<Bytes> identifier;
  std::uint32_t depth = 0;
  std::uint32_t layers = 0;
  std::uint32_t faces = 1;
  std::optional<std::uint32_t> level_count;
  std::optional<std::uint32_t> scheme;
  std::optional<Bytes> dfd;                       // another descriptor in place of the format's
  std::optional<std::uint32_t> dfd_offset;
  std::optional<std::uint32_t> dfd_length;
  Bytes kvd;                                      // key/value data
  std::optional<std::pair<std::uint32_t, std::uint32_t>> kvd_range;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> sgd_range;
  std::map<std::size_t, std::uint64_t> forged_uncompressed;  // uncompressedByteLength entries
  std::map<std::size_t, std::pair<std::uint64_t, std::uint64_t>> forged_range;  // offset, length
  std::map<std::size_t, Bytes> stored;  // a level's stored bytes (garbage zstd, CLI output)

  [[nodiscard]] Bytes write() const;
};

// Level bytes compressed with libzstd.
[[nodiscard]] Bytes zstd_compress(const Bytes& raw, int level = 3);

}  // namespace vey_asset::forge
