/*
 * Builds KTX2 files in memory from a Ktx2Spec and supplies what a caller needs to fill one: level
 * sizes, patterned contents and zstd compression. Ktx2Spec::write composes the descriptor through
 * dfd_fields and dfd_bytes, prepares the stored form of the levels, then appends header, level
 * index, descriptor, key/value data and levels. Forged offsets, lengths and counts replace just
 * the numbers written, while the bytes are still placed by their real sizes, so one false number
 * leaves the rest of the file coherent.
 */
#include "vey-asset/tests/forge/ktx2_writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>

#include <zstd.h>

namespace vey_asset::forge {
namespace {

// Khronos Data Format values used by the eight formats.
constexpr std::uint8_t kModelRgbsda = 1;
constexpr std::uint8_t kModelBc5 = 132;
constexpr std::uint8_t kModelBc7 = 134;
constexpr std::uint8_t kPrimariesBt709 = 1;
constexpr std::uint8_t kTransferLinear = 1;
constexpr std::uint8_t kTransferSrgb = 2;
constexpr std::uint8_t kFlagsAlphaStraight = 0;
constexpr std::uint8_t kChannelRed = 0;
constexpr std::uint8_t kChannelGreen = 1;
constexpr std::uint8_t kChannelBlue = 2;
constexpr std::uint8_t kChannelAlpha = 15;
constexpr std::uint8_t kQualifierLinear = 1;
constexpr std::uint8_t kQualifierSigned = 4;
constexpr std::uint8_t kQualifierFloat = 8;
constexpr std::uint16_t kDescriptorVersion = 2;  // version 1.3 of the Data Format Specification

constexpr std::uint32_t kFloatOne = 0x3F800000;   // 1.0f
constexpr std::uint32_t kFloatZero = 0x00000000;  // 0.0f

// With two_halves the 16-byte block is described as two separate 64-bit samples, red from bit 0
// and green from bit 64. Otherwise a single 128-bit sample of channel 0 covers it.
DfdBasic block_compressed(std::uint8_t model, std::uint8_t transfer, bool two_halves, bool signed_) {
  DfdBasic out{model, kPrimariesBt709, transfer, kFlagsAlphaStraight, 4, 4, 16, {}};
  // The bounds are 32-bit patterns whatever the real precision: least and greatest two's
  // complement values for signed data, 0 and all ones for unsigned.
  const std::uint32_t lower = signed_ ? 0x80000000 : 0;
  const std::uint32_t upper = signed_ ? 0x7FFFFFFF : 0xFFFFFFFF;
  const std::uint8_t qualifiers = signed_ ? kQualifierSigned : 0;
  if (two_halves) {
    out.samples.push_back({0, 64, kChannelRed, qualifiers, lower, upper});
    out.samples.push_back({64, 64, kChannelGreen, qualifiers, lower, upper});
  } else {
    out.samples.push_back({0, 128, 0, qualifiers, lower, upper});
  }
  return out;
}

// Each channel takes one byte, so `channels` is also the texel's size in bytes; it may be at most
// 4, the length of kOrder. Two channels give red at bit 0 and green at bit 8.
DfdBasic bytes_per_channel(std::uint8_t transfer, std::uint8_t channels) {
  DfdBasic out{kModelRgbsda, kPrimariesBt709, transfer, kFlagsAlphaStraight, 1, 1, channels, {}};
  constexpr std::array<std::uint8_t, 4> kOrder{kChannelRed, kChannelGreen, kChannelBlue, kChannelAlpha};
  for (std::uint8_t i = 0; i < channels; ++i) {
    // The sRGB curve applies to colour and not to alpha, so alpha in an sRGB format is marked
    // linear. In a linear format the transfer field already says so.
    const bool linear_alpha = transfer == kTransferSrgb && kOrder[i] == kChannelAlpha;
    out.samples.push_back({static_cast<std::uint16_t>(8 * i), 8, kOrder[i],
                           linear_alpha ? kQualifierLinear : std::uint8_t{0}, 0, 255});
  }
  return out;
}

// An uncompressed texel counts as a block of side 1, which lets due_size use one formula for all
// formats.
struct Block {
  std::uint32_t side;
  std::uint32_t bytes;
};

Block block_of(std::uint32_t vk_format) {
  switch (vk_format) {
    case vk::kBc7Srgb: case vk::kBc7Unorm: case vk::kBc5Unorm: case vk::kBc5Snorm: return {4, 16};
    case vk::kRgba8Srgb: case vk::kRgba8Unorm: case vk::kB10g11r11Ufloat: return {1, 4};
    case vk::kRg8Unorm: return {1, 2};
    // An unlisted format is sized at one byte per texel instead of throwing, so levels can be made
    // for a number dfd_fields refuses; write() then needs `dfd` to be set.
    default: return {1, 1};
  }
}

}  // namespace

DfdBasic dfd_fields(std::uint32_t vk_format) {
  switch (vk_format) {
    case vk::kBc7Srgb: return block_compressed(kModelBc7, kTransferSrgb, false, false);
    case vk::kBc7Unorm: return block_compressed(kModelBc7, kTransferLinear, false, false);
    case vk::kBc5Unorm: return block_compressed(kModelBc5, kTransferLinear, true, false);
    case vk::kBc5Snorm: return block_compressed(kModelBc5, kTransferLinear, true, true);
    case vk::kRgba8Srgb: return bytes_per_channel(kTransferSrgb, 4);
    case vk::kRgba8Unorm: return bytes_per_channel(kTransferLinear, 4);
    case vk::kRg8Unorm: return bytes_per_channel(kTransferLinear, 2);
    case vk::kB10g11r11Ufloat: {
      DfdBasic out{kModelRgbsda, kPrimariesBt709, kTransferLinear, kFlagsAlphaStraight, 1, 1, 4, {}};
      // Red lies in the lowest bits: 11 + 11 + 10 = 32. The bounds of a float sample are
      // themselves floats, stored as the bit patterns of 0.0f and 1.0f.
      out.samples.push_back({0, 11, kChannelRed, kQualifierFloat, kFloatZero, kFloatOne});
      out.samples.push_back({11, 11, kChannelGreen, kQualifierFloat, kFloatZero, kFloatOne});
      out.samples.push_back({22, 10, kChannelBlue, kQualifierFloat, kFloatZero, kFloatOne});
      return out;
    }
    default: throw std::invalid_argument("no descriptor for this format");
  }
}

Bytes dfd_bytes(const DfdBasic& block) {
  // 24 bytes of fixed fields and 16 per sample. The leading total also counts its own 4 bytes:
  // RGBA8 has four samples, so the block is 88 and the total 92.
  const std::uint32_t block_size = 24 + 16 * static_cast<std::uint32_t>(block.samples.size());
  Bytes out;
  put_le(out, 4 + block_size, 4);
  put_le(out, 0, 4);  // vendor Khronos (0), descriptor type basic (0)
  put_le(out, kDescriptorVersion, 2);
  put_le(out, block_size, 2);
  out.push_back(block.model);
  out.push_back(block.primaries);
  out.push_back(block.transfer);
  out.push_back(block.flags);
  out.push_back(static_cast<std::uint8_t>(block.block_width - 1));
  out.push_back(static_cast<std::uint8_t>(block.block_height - 1));
  out.push_back(0);  // depth − 1
  out.push_back(0);  // fourth dimension − 1
  out.push_back(block.bytes_plane0);
  // Bytes of planes 1 to 7, zero because the data lies in plane 0 alone.
  for (int i = 1; i < 8; ++i) out.push_back(0);
  for (const DfdSample& s : block.samples) {
    put_le(out, s.bit_offset, 2);
    out.push_back(static_cast<std::uint8_t>(s.bits - 1));
    // The shift binds tighter than the or, so linear alpha becomes 15 | 1 << 4 = 0x1F.
    out.push_back(static_cast<std::uint8_t>(s.channel | s.qualifiers << 4));
    put_le(out, 0, 4);  // sample position
    put_le(out, s.lower, 4);
    put_le(out, s.upper, 4);
  }
  return out;
}

// Halves each side per level, rounding down but not below 1, then counts blocks rounding up. A 10
// × 6 BC7 image has 5 × 3 texels at level 1, so 2 × 1 blocks and 32 bytes.
std::uint64_t due_size(std::uint32_t vk_format, std::uint32_t width, std::uint32_t height,
                       std::uint32_t level) {
  const Block block = block_of(vk_format);
  std::uint64_t w = width;
  std::uint64_t h = height;
  for (std::uint32_t i = 0; i < level; ++i) {
    w = std::max<std::uint64_t>(1, w / 2);
    h = std::max<std::uint64_t>(1, h / 2);
  }
  return ((w + block.side - 1) / block.side) * ((h + block.side - 1) / block.side) * block.bytes;
}

std::vector<Bytes> pattern_levels(std::uint32_t vk_format, std::uint32_t width,
                                  std::uint32_t height, std::uint32_t count) {
  std::vector<Bytes> out;
  for (std::uint32_t level = 0; level < count; ++level) {
    Bytes bytes(due_size(vk_format, width, height, level));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // The level term makes neighbouring levels differ at equal offsets, and i >> 10 changes the
      // pattern every 1024 bytes, as i * 7 alone repeats every 256. At i = 1024 in level 1 the sum
      // is 7168 + 31 + 1 = 7200, stored as 0x20.
      bytes[i] = static_cast<std::uint8_t>((i * 7 + level * 31 + (i >> 10)) & 0xFF);
    }
    out.push_back(std::move(bytes));
  }
  return out;
}

Bytes zstd_compress(const Bytes& raw, int level) {
  // The bound covers input that does not shrink, so one call is enough; the buffer is cut to the
  // written size afterwards. Errors come back in the same value as the size, hence the check
  // before the resize.
  Bytes out(ZSTD_compressBound(raw.size()));
  const std::size_t written = ZSTD_compress(out.data(), out.size(), raw.data(), raw.size(), level);
  if (ZSTD_isError(written)) throw std::runtime_error(ZSTD_getErrorName(written));
  out.resize(written);
  return out;
}

Bytes Ktx2Spec::write() const {
  static constexpr std::array<std::uint8_t, 12> kSoundIdentifier{
      0xAB, 'K', 'T', 'X', ' ', '2', '0', 0xBB, '\r', '\n', 0x1A, '\n'};
  const std::size_t count = levels.size();
  // A descriptor given in `dfd` is used without calling dfd_fields, which would throw for a format
  // outside the eight.
  const Bytes descriptor = dfd ? *dfd : dfd_bytes(dfd_fields(vk_format));

  std::vector<Bytes> stored_levels;
  for (std::size_t i = 0; i < count; ++i) {
    // Replacement bytes are stored as they are, not compressed. The level still needs its entry in
    // `levels`, which sets the level count and the uncompressed size declared in the index.
    const auto replaced = stored.find(i);
    if (replaced != stored.end()) {
      stored_levels.push_back(replaced->second);
    } else {
      stored_levels.push_back(zstd ? zstd_compress(levels[i], zstd_level) : levels[i]);
    }
  }

  // Header, level index, descriptor, key/value data, then the levels from the smallest up, each
  // on a 16-byte boundary.
  const std::size_t index_size = 24 * count;
  // The header is 80 bytes: 12 of identifier, 13 fields of 4 and 2 of 8. The level index is found
  // by this constant too, so a replaced identifier must also have 12 bytes.
  const std::size_t dfd_at = 80 + index_size;
  const std::size_t kvd_at = dfd_at + descriptor.size();
  Bytes out;
  if (identifier) {
    append(out, *identifier);
  } else {
    append(out, kSoundIdentifier);
  }
  put_le(out, vk_format, 4);
  // typeSize: the packed 32-bit format uploads in 4-byte units, every other one in bytes.
  put_le(out, vk_format == vk::kB10g11r11Ufloat ? 4 : 1, 4);
  put_le(out, width, 4);
  put_le(out, height, 4);
  put_le(out, depth, 4);
  put_le(out, layers, 4);
  put_le(out, faces, 4);
  put_le(out, level_count.value_or(static_cast<std::uint32_t>(count)), 4);
  // Scheme 2 is Zstandard and 0 is no supercompression.
  put_le(out, scheme.value_or(zstd ? 2 : 0), 4);
  put_le(out, dfd_offset.value_or(static_cast<std::uint32_t>(dfd_at)), 4);
  put_le(out, dfd_length.value_or(static_cast<std::uint32_t>(descriptor.size())), 4);
  // Without key/value data the offset is 0 as well as the length, as KTX2 asks, instead of
  // pointing at the place where the data would have begun.
  const auto kvd_place = kvd_range.value_or(std::pair<std::uint32_t, std::uint32_t>{
      kvd.empty() ? 0 : static_cast<std::uint32_t>(kvd_at), static_cast<std::uint32_t>(kvd.size())});
  put_le(out, kvd_place.first, 4);
  put_le(out, kvd_place.second, 4);
  const auto sgd_place = sgd_range.value_or(std::pair<std::uint64_t, std::uint64_t>{0, 0});
  put_le(out, sgd_place.first, 8);
  put_le(out, sgd_place.second, 8);
  // The index is reserved as zeros because a level's offset is known only once the levels before
  // it in the file are appended; set_le fills the entries in the loop below.
  out.resize(out.size() + index_size, 0);
  append(out, descriptor);
  append(out, kvd);

  // The decrement inside the test lets the unsigned index reach 0 without wrapping. Level 0 ends
  // up last in the file but first in the index.
  for (std::size_t i = count; i-- > 0;) {
    while (out.size() % 16 != 0) out.push_back(0);
    const std::size_t at = 80 + 24 * i;
    std::uint64_t offset = out.size();
    std::uint64_t length = stored_levels[i].size();
    append(out, stored_levels[i]);
    // A forged range alters the index entry alone; the level's bytes have already been appended at
    // their true place.
    if (const auto forged = forged_range.find(i); forged != forged_range.end()) {
      offset = forged->second.first;
      length = forged->second.second;
    }
    const auto uncompressed = forged_uncompressed.find(i);
    set_le(out, at, offset, 8);
    set_le(out, at + 8, length, 8);
    set_le(out, at + 16,
           uncompressed != forged_uncompressed.end() ? uncompressed->second : levels[i].size(), 8);
  }
  return out;
}

}  // namespace vey_asset::forge
