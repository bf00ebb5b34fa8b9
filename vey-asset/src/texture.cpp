#include "vey-asset/src/texture.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "vey-asset/src/large_storage.hpp"
#include "vey-asset/src/prefault.hpp"
#include "vey-common/src/error/try.hpp"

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

// A level whose due size is at most this many bytes per compressed byte (plus a little), or whose
// frame states its due size, is decompressed in one call into a buffer of its due size. Otherwise
// the buffer grows with the output actually produced, so that a few forged bytes announcing a
// large level cannot make the reader allocate that level up front.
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

// Decompresses `source` into at most `due` bytes; nothing on a zstd error or output that would
// not fit, else the output (possibly shorter than due). For a level whose due size exceeds what
// the source is trusted to produce; the others are decoded in one call (`Ktx2Levels::decode_zstd`).
std::optional<Texture::Level> decompress_growing(ZSTD_DCtx* dctx, std::span<const std::uint8_t> source,
                                                 std::uint64_t due) {
  if (source.empty()) return Texture::Level{};

  ZSTD_DCtx_reset(dctx, ZSTD_reset_session_and_parameters);
  const std::uint64_t producible = 2 * kZstdMaxRatio * source.size() + kZstdBlockMax;
  const int needed_log = static_cast<int>(std::bit_width(std::min(due, producible) - 1));
  const int window_log = std::clamp(std::max(needed_log, kCommonWindowLog), 10, 31);
  ZSTD_DCtx_setParameter(dctx, ZSTD_d_windowLogMax, window_log);
  // Each buffer here is smaller than the level's due size, so an honest frame fills it whole: its
  // pages are mapped in one go before the output reaches them.
  auto out = Texture::Level::for_overwrite(static_cast<std::size_t>(source.size() * kTrustedRatio + kTrustedSlack));
  prefault::for_writing(out.writable());
  ZSTD_inBuffer in{source.data(), source.size(), 0};
  ZSTD_outBuffer sink{out.writable().data(), out.size(), 0};
  for (;;) {
    const std::size_t in_before = in.pos;
    const std::size_t out_before = sink.pos;
    const std::size_t hint = ZSTD_decompressStream(dctx, &sink, &in);
    if (ZSTD_isError(hint)) return std::nullopt;
    if (hint == 0 && in.pos == in.size) break;
    if (sink.pos == sink.size && out.size() < due) {
      auto larger = Texture::Level::for_overwrite(static_cast<std::size_t>(std::min<std::uint64_t>(due, 2 * out.size())));
      prefault::for_writing(larger.writable());
      std::copy_n(out.data(), sink.pos, larger.writable().data());
      out = std::move(larger);
      sink.dst = out.writable().data();
      sink.size = out.size();
      continue;
    }
    if (in.pos == in_before && sink.pos == out_before) return std::nullopt;  // stuck: cut or full
  }
  ZSTD_DCtx_reset(dctx, ZSTD_reset_session_and_parameters);
  out.shrink(sink.pos);
  return out;
}

// Whether a level of `due` bytes may be given its whole size before decoding: when it is small
// against its compressed bytes, or when its frame states exactly that size and the bytes could
// produce it. A frame stating its size is what every one-shot compressor writes; a level that
// compresses far better than the ratio (a sky's smooth gradient) then still decodes in one call
// straight into its storage, with no buffer grown and copied on the way. A forged size gains
// nothing: the memory given stays within what the bytes can produce.
bool trusted(std::span<const std::uint8_t> source, std::uint64_t due) {
  if (due <= source.size() * kTrustedRatio + kTrustedSlack) return true;
  return due <= kZstdMaxRatio * source.size() + kZstdBlockMax &&
         ZSTD_getFrameContentSize(source.data(), source.size()) == due;
}

}  // namespace

// [SECTION] Level bytes

void LevelBytes::Release::operator()(std::uint8_t* bytes) const noexcept { large_storage::release(bytes, made); }

LevelBytes::LevelBytes(std::size_t size, std::uint8_t fill) : LevelBytes(for_overwrite(size)) {
  std::fill_n(bytes_.get(), size_, fill);
}

LevelBytes::LevelBytes(std::span<const std::uint8_t> bytes) : LevelBytes(for_overwrite(bytes.size())) {
  std::copy(bytes.begin(), bytes.end(), bytes_.get());
}

LevelBytes LevelBytes::for_overwrite(std::size_t size) {
  LevelBytes out;
  // A level is written whole as soon as it is made, so every page of it is touched at once.
  if (size != 0) {
    out.bytes_ = std::unique_ptr<std::uint8_t[], Release>(static_cast<std::uint8_t*>(large_storage::allocate(size)),
                                                          Release{size});
  }
  out.size_ = size;
  return out;
}

LevelBytes& LevelBytes::operator=(const LevelBytes& other) {
  if (this != &other) *this = LevelBytes(other.span());
  return *this;
}

LevelBytes::LevelBytes(LevelBytes&& other) noexcept
    : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}

LevelBytes& LevelBytes::operator=(LevelBytes&& other) noexcept {
  bytes_ = std::move(other.bytes_);
  size_ = std::exchange(other.size_, 0);
  return *this;
}

bool LevelBytes::equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::ranges::equal(a, b);
}

bool operator==(const Levels& a, const std::vector<std::vector<std::uint8_t>>& b) {
  return std::ranges::equal(a, b, [](const LevelBytes& x, const std::vector<std::uint8_t>& y) { return x == y; });
}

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

std::expected<Ktx2Levels, Ktx2Fault> Ktx2Levels::read(std::span<const std::uint8_t> bytes, bool zstd_levels) {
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
  std::vector<Entry> entries(level_count);
  for (std::uint32_t i = 0; i < level_count; ++i) {
    const std::size_t at = kHeaderSize + kLevelEntrySize * i;
    entries[i] = {le64(bytes, at), le64(bytes, at + 8), le64(bytes, at + 16)};
    if (!inside(entries[i].offset, entries[i].length, size)) return refused;
  }

  return Ktx2Levels(bytes, zstd_levels, *encoding, width, height, std::move(entries));
}

std::uint64_t Ktx2Levels::level_size(std::uint32_t level) const {
  return texture::level_size(encoding_, width_, height_, level);
}

std::expected<ZSTD_DCtx*, Ktx2Fault> Ktx2Levels::dctx(std::uint32_t level) {
  struct DctxFree {
    void operator()(ZSTD_DCtx* dctx) const { ZSTD_freeDCtx(dctx); }
  };
  thread_local std::unique_ptr<ZSTD_DCtx, DctxFree> context;
  if (!context) context.reset(ZSTD_createDCtx());
  if (!context) return std::unexpected(ktx2::Zstd{.level = level});
  // A decoding cut short by a refusal may have left a session or a window limit behind.
  ZSTD_DCtx_reset(context.get(), ZSTD_reset_session_and_parameters);
  return context.get();
}

std::expected<void, Ktx2Fault> Ktx2Levels::stated_size(std::uint32_t level) const {
  const Entry& entry = entries_[level];
  if (zstd_levels_) {
    const std::uint64_t due = level_size(level);
    if (entry.uncompressed != due) {
      return std::unexpected(ktx2::LevelBytes{.level = level, .bytes = entry.uncompressed, .expected = due});
    }
  } else if (entry.length != entry.uncompressed) {
    return std::unexpected(ktx2::LevelBytes{.level = level, .bytes = entry.length, .expected = entry.uncompressed});
  }
  return {};
}

std::expected<void, Ktx2Fault> Ktx2Levels::decode_zstd(std::uint32_t level, std::span<std::uint8_t> out) {
  ZSTD_DCtx* context = VEY_TRY(dctx(level));
  const Entry& entry = entries_[level];
  const std::size_t written =
      ZSTD_decompressDCtx(context, out.data(), out.size(), bytes_.data() + entry.offset, entry.length);
  if (ZSTD_isError(written)) return std::unexpected(ktx2::Zstd{.level = level});
  if (written != out.size()) {
    return std::unexpected(ktx2::LevelBytes{.level = level, .bytes = written, .expected = out.size()});
  }
  return {};
}

std::expected<void, Ktx2Fault> Ktx2Levels::decode(std::uint32_t level, std::span<std::uint8_t> out) {
  if (level >= count()) return std::unexpected(ktx2::Levels{.found = level, .expected = count()});
  // At most 32 levels: `read` holds the count to the bit length of a 32-bit side.
  std::array<std::uint64_t, 32> dues{};
  for (std::uint32_t i = 0; i < count(); ++i) dues[i] = level_size(i);
  if (auto fault = broken_invariant(encoding_, width_, height_, std::span(dues).first(count()))) {
    return std::unexpected(*fault);
  }
  VEY_TRY(stated_size(level));
  const std::uint64_t due = dues[level];
  if (out.size() != due) return std::unexpected(ktx2::LevelBytes{.level = level, .bytes = out.size(), .expected = due});
  if (zstd_levels_) return decode_zstd(level, out);
  const Entry& entry = entries_[level];
  if (entry.length != due) return std::unexpected(ktx2::LevelBytes{.level = level, .bytes = entry.length, .expected = due});
  std::copy_n(bytes_.data() + entry.offset, due, out.data());
  return {};
}

std::expected<Texture, Ktx2Fault> Texture::from_ktx2(std::span<const std::uint8_t> bytes, bool zstd_levels) {
  Ktx2Levels file = VEY_TRY(Ktx2Levels::read(bytes, zstd_levels));
  const std::uint32_t level_count = file.count();
  std::vector<Level> levels;
  levels.reserve(level_count);
  if (zstd_levels) {
    for (std::uint32_t i = 0; i < level_count; ++i) {
      VEY_TRY(file.stated_size(i));
      const std::uint64_t due = file.level_size(i);
      const auto source = bytes.subspan(file.entries_[i].offset, file.entries_[i].length);
      if (trusted(source, due)) {
        auto level = Level::for_overwrite(static_cast<std::size_t>(due));
        prefault::for_writing(level.writable());
        VEY_TRY(file.decode_zstd(i, level.writable()));
        levels.push_back(std::move(level));
        continue;
      }
      ZSTD_DCtx* context = VEY_TRY(file.dctx(i));
      auto level = decompress_growing(context, source, due);
      if (!level) return std::unexpected(ktx2::Zstd{.level = i});
      if (level->size() != due) {
        return std::unexpected(ktx2::LevelBytes{.level = i, .bytes = level->size(), .expected = due});
      }
      levels.push_back(std::move(*level));
    }
    return make(file.encoding(), file.width(), file.height(), std::move(levels));
  }

  std::vector<std::uint64_t> lengths;
  for (std::uint32_t i = 0; i < level_count; ++i) {
    VEY_TRY(file.stated_size(i));
    lengths.push_back(file.entries_[i].length);
  }
  // Checked before copying, so that only the bytes of an acceptable texture are copied.
  if (auto fault = broken_invariant(file.encoding(), file.width(), file.height(), lengths)) {
    return std::unexpected(*fault);
  }
  for (const Ktx2Levels::Entry& entry : file.entries_) levels.emplace_back(bytes.subspan(entry.offset, entry.length));
  return Texture(file.encoding(), file.width(), file.height(), std::move(levels));
}

}  // namespace vey_asset::texture
