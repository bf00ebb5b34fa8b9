#include "vey-asset/src/texture.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>

#include <zstd.h>

namespace vey_asset::texture {
namespace ktx2 = error::ktx2_fault;

namespace {

// [SECTION] The KTX2 header
//
// Offset  Field                      Offset  Field
//   0     identifier (12 bytes)        44    supercompressionScheme
//  12     vkFormat                     48    dfdByteOffset, 52 dfdByteLength
//  16     typeSize                     56    kvdByteOffset, 60 kvdByteLength
//  20     pixelWidth, 24 pixelHeight   64    sgdByteOffset (u64), 72 sgdByteLength (u64)
//  28     pixelDepth, 32 layerCount    80    level index: per level byteOffset, byteLength,
//  36     faceCount, 40 levelCount             uncompressedByteLength (three u64)
constexpr std::size_t kHeaderSize = 80;
constexpr std::size_t kLevelEntrySize = 24;
constexpr std::array<std::uint8_t, 12> kIdentifier{0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32,
                                                  0x30, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t kSchemeNone = 0;
constexpr std::uint32_t kSchemeZstd = 2;

std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 4; i-- > 0;) v = (v << 8) | bytes[at + i];
  return v;
}

std::uint64_t le64(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint64_t v = 0;
  for (std::size_t i = 8; i-- > 0;) v = (v << 8) | bytes[at + i];
  return v;
}

// Whether [offset, offset + length) lies inside a file of `size` bytes, without overflow.
bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

struct LevelEntry {
  std::uint64_t offset;
  std::uint64_t length;
  std::uint64_t uncompressed;
};

// The first broken invariant of a texture whose level i would hold `lengths[i]` bytes.
std::optional<Ktx2Fault> broken_invariant(TextureEncoding encoding, std::uint32_t width,
                                          std::uint32_t height,
                                          std::span<const std::uint64_t> lengths) {
  const std::uint32_t side = facts(encoding).block_side;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || width % side != 0 ||
      height % side != 0) {
    return ktx2::Size{.width = width, .height = height};
  }
  const std::uint32_t chain = full_chain(width, height);
  if (lengths.empty() || lengths.size() > chain) {
    const std::uint64_t count = lengths.size();
    return ktx2::Levels{.found = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, UINT32_MAX)),
                        .expected = chain};
  }
  for (std::uint32_t i = 0; i < lengths.size(); ++i) {
    const std::uint64_t due = level_size(encoding, width, height, i);
    if (lengths[i] != due) return ktx2::LevelBytes{.level = i, .bytes = lengths[i], .expected = due};
  }
  return std::nullopt;
}

// [SECTION] zstd levels

// A level whose due size is at most this many bytes per compressed byte (plus a little) is
// decompressed in one call into a buffer of its due size. Above that, the buffer grows with the
// output actually produced, so that a few forged bytes announcing a large level cannot make the
// reader allocate that level up front.
constexpr std::uint64_t kTrustedRatio = 32;
constexpr std::uint64_t kTrustedSlack = 64 * 1024;
// No zstd frame yields more than this many bytes per byte of input (every block has a header of 3
// bytes and at least one more, and produces at most 128 KiB), so no window beyond that is ever
// needed: a frame asking for more (past the common window below) is refused rather than given
// the memory.
constexpr std::uint64_t kZstdMaxRatio = 32 * 1024;
constexpr std::uint64_t kZstdBlockMax = 128 * 1024;
// A frame that states no content size (written by a streaming compressor, the zstd tool reading
// a pipe, say) asks for its compression level's default window, up to 8 MiB below the "ultra"
// levels, whatever the size of the level it holds. Windows up to this size are always granted;
// larger ones only as far as the level and the input's possible output reach.
constexpr int kCommonWindowLog = 23;

struct DctxFree {
  void operator()(ZSTD_DCtx* dctx) const { ZSTD_freeDCtx(dctx); }
};
using Dctx = std::unique_ptr<ZSTD_DCtx, DctxFree>;

// Decompresses `source` into at most `due` bytes; nothing on a zstd error or output that would
// not fit, else the output (possibly shorter than due).
std::optional<Texture::Level> decompress(ZSTD_DCtx* dctx, std::span<const std::uint8_t> source,
                                         std::uint64_t due) {
  if (due <= source.size() * kTrustedRatio + kTrustedSlack) {
    Texture::Level out(static_cast<std::size_t>(due));
    const std::size_t written =
        ZSTD_decompressDCtx(dctx, out.data(), out.size(), source.data(), source.size());
    if (ZSTD_isError(written)) return std::nullopt;
    out.resize(written);
    return out;
  }
  if (source.empty()) return Texture::Level{};

  ZSTD_DCtx_reset(dctx, ZSTD_reset_session_and_parameters);
  const std::uint64_t producible = 2 * kZstdMaxRatio * source.size() + kZstdBlockMax;
  const int needed_log = static_cast<int>(std::bit_width(std::min(due, producible) - 1));
  const int window_log = std::clamp(std::max(needed_log, kCommonWindowLog), 10, 31);
  ZSTD_DCtx_setParameter(dctx, ZSTD_d_windowLogMax, window_log);
  Texture::Level out(static_cast<std::size_t>(source.size() * kTrustedRatio + kTrustedSlack));
  ZSTD_inBuffer in{source.data(), source.size(), 0};
  ZSTD_outBuffer sink{out.data(), out.size(), 0};
  for (;;) {
    const std::size_t in_before = in.pos;
    const std::size_t out_before = sink.pos;
    const std::size_t hint = ZSTD_decompressStream(dctx, &sink, &in);
    if (ZSTD_isError(hint)) return std::nullopt;
    if (hint == 0 && in.pos == in.size) break;
    if (sink.pos == sink.size && out.size() < due) {
      out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(due, 2 * out.size())));
      sink.dst = out.data();
      sink.size = out.size();
      continue;
    }
    if (in.pos == in_before && sink.pos == out_before) return std::nullopt;  // stuck: cut or full
  }
  ZSTD_DCtx_reset(dctx, ZSTD_reset_session_and_parameters);
  out.resize(sink.pos);
  return out;
}

}  // namespace

std::uint32_t full_chain(std::uint32_t width, std::uint32_t height) {
  return static_cast<std::uint32_t>(std::bit_width(std::max(width, height)));
}

std::uint64_t level_size(TextureEncoding encoding, std::uint32_t width, std::uint32_t height,
                         std::uint32_t level) {
  const auto& f = facts(encoding);
  const auto shrink = [level](std::uint32_t side) -> std::uint64_t {
    return level >= 32 ? 1 : std::max<std::uint64_t>(1, side >> level);
  };
  const std::uint64_t blocks_x = (shrink(width) + f.block_side - 1) / f.block_side;
  const std::uint64_t blocks_y = (shrink(height) + f.block_side - 1) / f.block_side;
  return blocks_x * blocks_y * f.block_bytes;
}

std::expected<Texture, Ktx2Fault> Texture::make(TextureEncoding encoding, std::uint32_t width,
                                                std::uint32_t height, std::vector<Level> levels) {
  std::vector<std::uint64_t> lengths;
  lengths.reserve(levels.size());
  for (const Level& level : levels) lengths.push_back(level.size());
  if (auto fault = broken_invariant(encoding, width, height, lengths)) {
    return std::unexpected(*fault);
  }
  return Texture(encoding, width, height, std::move(levels));
}

std::expected<Texture, Ktx2Fault> Texture::from_ktx2(std::span<const std::uint8_t> bytes,
                                                     bool zstd_levels) {
  const auto refused = std::unexpected(Ktx2Fault{ktx2::Header{}});
  const std::uint64_t size = bytes.size();
  if (size < kHeaderSize) return refused;

  const std::uint32_t vk_format = le32(bytes, 12);
  const std::uint32_t width = le32(bytes, 20);
  const std::uint32_t height = le32(bytes, 24);
  const std::uint32_t depth = le32(bytes, 28);
  const std::uint32_t layers = le32(bytes, 32);
  const std::uint32_t faces = le32(bytes, 36);
  const std::uint32_t level_count = le32(bytes, 40);
  const std::uint32_t scheme = le32(bytes, 44);
  const std::uint32_t dfd_offset = le32(bytes, 48);
  const std::uint32_t dfd_length = le32(bytes, 52);
  const std::uint32_t kvd_offset = le32(bytes, 56);
  const std::uint32_t kvd_length = le32(bytes, 60);
  const std::uint64_t sgd_offset = le64(bytes, 64);
  const std::uint64_t sgd_length = le64(bytes, 72);

  if (!std::equal(kIdentifier.begin(), kIdentifier.end(), bytes.begin()) || width == 0 ||
      faces == 0) {
    return refused;
  }
  if (depth != 0 || layers != 0 || faces != 1) return refused;
  if (scheme != (zstd_levels ? kSchemeZstd : kSchemeNone)) return refused;

  const auto encoding = encoding_of_vk_format(vk_format);
  if (!encoding) return std::unexpected(ktx2::Format{.vk_format = vk_format});

  const auto expected_dfd = descriptor(*encoding);
  if (!inside(dfd_offset, expected_dfd.size(), size) || dfd_length != expected_dfd.size() ||
      !std::equal(expected_dfd.begin(), expected_dfd.end(), bytes.begin() + dfd_offset)) {
    return refused;
  }

  const std::uint32_t chain = full_chain(width, height);
  if (level_count == 0 || level_count > chain) {
    return std::unexpected(ktx2::Levels{.found = level_count, .expected = chain});
  }
  if (zstd_levels && std::max(width, height) > kMaxSide) {
    return std::unexpected(ktx2::Size{.width = width, .height = height});
  }

  // The whole file's ranges: the level index, the descriptor, the key/value data, the
  // supercompression global data and every level.
  if (!inside(kHeaderSize, std::uint64_t{kLevelEntrySize} * level_count, size) ||
      !inside(dfd_offset, dfd_length, size) || !inside(kvd_offset, kvd_length, size) ||
      !inside(sgd_offset, sgd_length, size)) {
    return refused;
  }
  std::vector<LevelEntry> entries(level_count);
  for (std::uint32_t i = 0; i < level_count; ++i) {
    const std::size_t at = kHeaderSize + kLevelEntrySize * i;
    entries[i] = {le64(bytes, at), le64(bytes, at + 8), le64(bytes, at + 16)};
    if (!inside(entries[i].offset, entries[i].length, size)) return refused;
  }

  std::vector<Level> levels;
  levels.reserve(level_count);
  if (zstd_levels) {
    const Dctx dctx(ZSTD_createDCtx());
    if (!dctx) return std::unexpected(ktx2::Zstd{.level = 0});
    for (std::uint32_t i = 0; i < level_count; ++i) {
      const std::uint64_t due = level_size(*encoding, width, height, i);
      if (entries[i].uncompressed != due) {
        return std::unexpected(
            ktx2::LevelBytes{.level = i, .bytes = entries[i].uncompressed, .expected = due});
      }
      auto level = decompress(
          dctx.get(), bytes.subspan(entries[i].offset, entries[i].length), due);
      if (!level) return std::unexpected(ktx2::Zstd{.level = i});
      if (level->size() != due) {
        return std::unexpected(ktx2::LevelBytes{.level = i, .bytes = level->size(), .expected = due});
      }
      levels.push_back(std::move(*level));
    }
    return make(*encoding, width, height, std::move(levels));
  }

  std::vector<std::uint64_t> lengths;
  for (std::uint32_t i = 0; i < level_count; ++i) {
    if (entries[i].length != entries[i].uncompressed) {
      return std::unexpected(ktx2::LevelBytes{
          .level = i, .bytes = entries[i].length, .expected = entries[i].uncompressed});
    }
    lengths.push_back(entries[i].length);
  }
  // Checked before copying, so that only the bytes of an acceptable texture are copied.
  if (auto fault = broken_invariant(*encoding, width, height, lengths)) {
    return std::unexpected(*fault);
  }
  for (const LevelEntry& entry : entries) {
    const auto source = bytes.subspan(entry.offset, entry.length);
    levels.emplace_back(source.begin(), source.end());
  }
  return Texture(*encoding, width, height, std::move(levels));
}

}  // namespace vey_asset::texture
