#pragma once
// Reads least-significant-bit-first fields from received bytes.
//
// The bit at stream position p is bit (p mod 8) of byte p / 8; an n-bit field at p occupies
// positions p .. p + n - 1, least significant bit first, with no alignment between fields. Every
// read is bounds-checked before it touches a byte, and a failure names the bit where the field
// began. The reader borrows its bytes: they must outlive it. It never allocates.
//
//   BitReader reader(group_bytes, group_tick);
//   auto tag = reader.bits(5);
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/src/codec/decode_error.hpp"

namespace vey_protocol {
// A simulation tick, 20 a second; the wire carries ticks relative to a reader's base.
using Tick = std::uint64_t;
}  // namespace vey_protocol

namespace vey_protocol::codec {

class BitReader {
 public:
  // `base` is the tick that tick fields are read against: a record group's tick, 0 elsewhere.
  explicit BitReader(std::span<const std::uint8_t> bytes, Tick base = 0) noexcept
      : bytes_(bytes), base_(base) {}

  // An n-bit unsigned field; n is clamped to 64 and 0 bits read as 0.
  // Truncated at the field's start when it would end beyond the last byte.
  [[nodiscard]] Decoded<std::uint64_t> bits(unsigned n) noexcept;

  // 32 bits as an IEEE single; NonFinite at the field's start for an infinity or a NaN.
  [[nodiscard]] Decoded<float> f32() noexcept;

  // A shortest-form LEB128 value. Every failure is at the varint's first bit: Truncated when the
  // bytes end inside it, OutOfRange when it needs more than 64 bits or is not in shortest form.
  [[nodiscard]] Decoded<std::uint64_t> varint() noexcept;

  // `varint`, then the zigzag decode.
  [[nodiscard]] Decoded<std::int64_t> signed_varint() noexcept;

  // True when every bit of the last byte has been read.
  [[nodiscard]] bool is_empty() const noexcept { return position_ / 8 == bytes_.size(); }

  [[nodiscard]] std::uint64_t position() const noexcept { return position_; }
  [[nodiscard]] Tick base() const noexcept { return base_; }
  [[nodiscard]] std::size_t length() const noexcept { return bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
  Tick base_;
};

}  // namespace vey_protocol::codec
