/*
 * Decodes floats and variable-length integers on top of the reader's bit fields. The two varint
 * paths accept the same encodings: one takes the whole varint from a single 64-bit load, and
 * `varint_slow` goes byte by byte near the end of the bytes or for longer varints. They share
 * `position_`, which the fast path moves only on success.
 */
#include "protocol/src/codec/bit_reader.hpp"

#include <bit>
#include <cstring>

#include "vey-common/src/varint.hpp"

namespace vey_protocol::codec {

namespace {

constexpr std::uint32_t kF32ExponentMask = 0x7F80'0000;

// Shortest form: exactly max(1, ceil(b / 7)) bytes for a value of b significant bits.
unsigned shortest_length(std::uint64_t value) noexcept {
  // Zero has 64 leading zeros, so no significant bits, yet takes one byte; 300 has 9 bits, giving
  // (9 + 6) / 7 = 2.
  const unsigned significant = 64 - static_cast<unsigned>(std::countl_zero(value));
  return significant == 0 ? 1 : (significant + 6) / 7;
}

}  // namespace

Decoded<float> BitReader::f32() noexcept {
  const std::uint64_t start = position_;
  const std::uint32_t raw = static_cast<std::uint32_t>(VEY_TRY(bits(32)));
  if ((raw & kF32ExponentMask) == kF32ExponentMask) [[unlikely]] {
    return fail(DecodeErrorKind::NonFinite, start);
  }
  return std::bit_cast<float>(raw);
}

Decoded<std::uint64_t> BitReader::varint() noexcept {
  // Most varints end within eight bytes: take them from one 64-bit field when the bytes allow.
  const std::uint64_t available = static_cast<std::uint64_t>(bytes_.size()) * 8;
  if (position_ <= available && available - position_ >= 64) [[likely]] {
    const std::uint64_t word = extract(position_, 64);
    // A clear top bit marks a varint's last byte. For AC 02 the lowest such bit is 15, so `used`
    // is 15 / 8 + 1 = 2.
    const std::uint64_t ends = ~word & 0x8080'8080'8080'8080ull;
    if (ends != 0) {
      const unsigned used = static_cast<unsigned>(std::countr_zero(ends)) / 8 + 1;
      std::uint64_t value = 0;
      for (unsigned i = 0; i < used; ++i) value |= ((word >> (8 * i)) & 0x7F) << (7 * i);
      if (used != shortest_length(value)) [[unlikely]] return fail(DecodeErrorKind::OutOfRange, position_);
      position_ += 8 * used;
      return value;
    }
  }
  return varint_slow();
}

Decoded<std::uint64_t> BitReader::varint_slow() noexcept {
  const std::uint64_t start = position_;
  unsigned used = 0;
  const auto value = vey_common::varint::decode([&]() -> std::expected<std::uint8_t, DecodeError> {
    ++used;
    return static_cast<std::uint8_t>(VEY_TRY(bits(8)));
  });
  // Every failure is the varint's, at its first bit.
  if (!value) [[unlikely]] return fail(DecodeErrorKind::Truncated, start);
  // The outer result fails when a byte can't be read; an empty inner one means the bytes were
  // there but gave no value.
  if (!*value) [[unlikely]] return fail(DecodeErrorKind::OutOfRange, start);
  if (used != shortest_length(**value)) [[unlikely]] return fail(DecodeErrorKind::OutOfRange, start);
  return **value;
}

Decoded<std::int64_t> BitReader::signed_varint() noexcept {
  const std::uint64_t u = VEY_TRY(varint());
  // The low bit is the sign: 3 gives 1 ^ all ones = -2.
  return static_cast<std::int64_t>((u >> 1) ^ (~(u & 1) + 1));
}

}  // namespace vey_protocol::codec
