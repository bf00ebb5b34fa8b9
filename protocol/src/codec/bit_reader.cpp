#include "protocol/src/codec/bit_reader.hpp"

#include <bit>
#include <cstring>

#include "vey-common/src/varint.hpp"

namespace vey_protocol::codec {

namespace {

// The value of the field [position, position + n) where n is 1..64 and the field lies within the
// bytes. A field at a bit offset spans at most nine bytes, so a 16-byte window always holds it.
std::uint64_t extract(std::span<const std::uint8_t> bytes, std::uint64_t position, unsigned n) noexcept {
  static_assert(std::endian::native == std::endian::little, "the wide load assumes little endian");
  const std::size_t first = static_cast<std::size_t>(position / 8);
  const unsigned shift = static_cast<unsigned>(position % 8);
  unsigned __int128 window = 0;
  if (bytes.size() - first >= 16) {
    std::memcpy(&window, bytes.data() + first, 16);
  } else {
    const std::size_t last = static_cast<std::size_t>((position + n - 1) / 8);
    for (std::size_t i = first; i <= last; ++i) {
      window |= static_cast<unsigned __int128>(bytes[i]) << (8 * (i - first));
    }
  }
  const std::uint64_t value = static_cast<std::uint64_t>(window >> shift);
  return n == 64 ? value : value & ((std::uint64_t{1} << n) - 1);
}

constexpr std::uint32_t kF32ExponentMask = 0x7F80'0000;

}  // namespace

Decoded<std::uint64_t> BitReader::bits(unsigned n) noexcept {
  if (n > 64) n = 64;
  if (n == 0) return 0;
  const std::uint64_t available = static_cast<std::uint64_t>(bytes_.size()) * 8;
  if (position_ > available || available - position_ < n) [[unlikely]] {
    return fail(DecodeErrorKind::Truncated, position_);
  }
  const std::uint64_t value = extract(bytes_, position_, n);
  position_ += n;
  return value;
}

Decoded<float> BitReader::f32() noexcept {
  const std::uint64_t start = position_;
  const std::uint32_t raw = static_cast<std::uint32_t>(VEY_TRY(bits(32)));
  if ((raw & kF32ExponentMask) == kF32ExponentMask) [[unlikely]] {
    return fail(DecodeErrorKind::NonFinite, start);
  }
  return std::bit_cast<float>(raw);
}

Decoded<std::uint64_t> BitReader::varint() noexcept {
  const std::uint64_t start = position_;
  unsigned used = 0;
  const auto value = vey_common::varint::decode([&]() -> std::expected<std::uint8_t, DecodeError> {
    ++used;
    return static_cast<std::uint8_t>(VEY_TRY(bits(8)));
  });
  // Every failure is the varint's, at its first bit.
  if (!value) [[unlikely]] return fail(DecodeErrorKind::Truncated, start);
  if (!*value) [[unlikely]] return fail(DecodeErrorKind::OutOfRange, start);
  // Shortest form: exactly max(1, ceil(b / 7)) bytes for a value of b significant bits.
  const unsigned significant = 64 - static_cast<unsigned>(std::countl_zero(**value));
  const unsigned shortest = significant == 0 ? 1 : (significant + 6) / 7;
  if (used != shortest) [[unlikely]] return fail(DecodeErrorKind::OutOfRange, start);
  return **value;
}

Decoded<std::int64_t> BitReader::signed_varint() noexcept {
  const std::uint64_t u = VEY_TRY(varint());
  return static_cast<std::int64_t>((u >> 1) ^ (~(u & 1) + 1));
}

}  // namespace vey_protocol::codec
