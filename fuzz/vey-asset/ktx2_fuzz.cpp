// The KTX2 reader in both level modes.
//
// Oracle: a texture the reader accepts is what the file's header and level index say, checked with
// a table of the eight Vulkan formats written from the Vulkan specification (not the reader's):
// the format, the size (1…8192, whole blocks for BC5 and BC7), 1 to the full chain of levels, each
// level exactly its due size and, byte for byte, the level's stored bytes (plain mode) or zstd's
// own one-shot decoding of them (zstd mode). Each level of an accepted texture decoded alone into a
// span of its size gives the same bytes.
#include <zstd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vey-asset/src/texture.hpp"

namespace {

using vey_asset::texture::Ktx2Levels;
using vey_asset::texture::Texture;

struct Format {
  std::uint32_t vk_format;
  std::uint32_t block_side;
  std::uint32_t block_bytes;
};

// VK_FORMAT_BC7_SRGB_BLOCK, _BC7_UNORM_BLOCK, _BC5_UNORM_BLOCK, _BC5_SNORM_BLOCK, _R8G8B8A8_SRGB,
// _R8G8B8A8_UNORM, _R8G8_UNORM, _B10G11R11_UFLOAT_PACK32.
constexpr Format kFormats[] = {{146, 4, 16}, {145, 4, 16}, {141, 4, 16}, {142, 4, 16},
                               {43, 1, 4},   {37, 1, 4},   {16, 1, 2},   {122, 1, 4}};

std::uint64_t le(std::span<const std::uint8_t> bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int i = count; i-- > 0;) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

void check(std::span<const std::uint8_t> bytes, bool zstd_levels, const Texture& texture) {
  const auto fail = [] { __builtin_trap(); };
  const std::uint32_t vk_format = static_cast<std::uint32_t>(le(bytes, 12, 4));
  const auto format = std::find_if(std::begin(kFormats), std::end(kFormats),
                                   [&](const Format& f) { return f.vk_format == vk_format; });
  if (format == std::end(kFormats)) fail();
  const std::uint64_t width = le(bytes, 20, 4);
  const std::uint64_t height = le(bytes, 24, 4);
  const std::uint64_t count = le(bytes, 40, 4);
  if (texture.width() != width || texture.height() != height || texture.levels().size() != count) fail();
  if (width < 1 || width > 8192 || height < 1 || height > 8192) fail();
  if (width % format->block_side != 0 || height % format->block_side != 0) fail();
  if (count < 1 || count > static_cast<std::uint64_t>(std::bit_width(std::max(width, height)))) fail();

  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t w = std::max<std::uint64_t>(1, width >> i);
    const std::uint64_t h = std::max<std::uint64_t>(1, height >> i);
    const std::uint64_t due = (w + format->block_side - 1) / format->block_side *
                              ((h + format->block_side - 1) / format->block_side) * format->block_bytes;
    const auto& level = texture.levels()[i];
    if (level.size() != due) fail();
    const std::uint64_t offset = le(bytes, 80 + 24 * i, 8);
    const std::uint64_t length = le(bytes, 80 + 24 * i + 8, 8);
    const auto stored = bytes.subspan(offset, length);
    if (!zstd_levels) {
      if (!std::equal(level.begin(), level.end(), stored.begin(), stored.end())) fail();
      continue;
    }
    std::vector<std::uint8_t> decoded(due + 1);
    const std::size_t n = ZSTD_decompress(decoded.data(), decoded.size(), stored.data(), stored.size());
    if (ZSTD_isError(n) || n != due || !std::equal(level.begin(), level.end(), decoded.begin())) fail();
  }

  auto one_by_one = Ktx2Levels::read(bytes, zstd_levels);
  if (!one_by_one || one_by_one->count() != count) fail();
  for (std::uint32_t i = 0; i < count; ++i) {
    std::vector<std::uint8_t> staging(one_by_one->level_size(i));
    if (!one_by_one->decode(i, staging) || !std::ranges::equal(staging, texture.levels()[i])) fail();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  for (const bool zstd_levels : {false, true}) {
    if (const auto texture = Texture::from_ktx2(bytes, zstd_levels)) check(bytes, zstd_levels, *texture);
  }
  return 0;
}
