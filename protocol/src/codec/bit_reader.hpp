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
#include <bit>
#include <cstddef>
#include <cstring>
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
  [[nodiscard]] Decoded<std::uint64_t> bits(unsigned n) noexcept {
    if (n > 64) n = 64;
    if (n == 0) return 0;
    const std::uint64_t available = static_cast<std::uint64_t>(bytes_.size()) * 8;
    if (position_ > available || available - position_ < n) [[unlikely]] {
      return fail(DecodeErrorKind::Truncated, position_);
    }
    const std::uint64_t value = extract(position_, n);
    position_ += n;
    return value;
  }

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
  // The field [position, position + n), n from 1 to 64, which lies within the bytes.
  [[nodiscard]] std::uint64_t extract(std::uint64_t position, unsigned n) const noexcept {
    static_assert(std::endian::native == std::endian::little, "the wide load assumes little endian");
    // A field at a bit offset spans at most nine bytes, so a 16-byte window always holds it.
    const std::size_t first = static_cast<std::size_t>(position / 8);
    const unsigned shift = static_cast<unsigned>(position % 8);
    unsigned __int128 window = 0;
    if (bytes_.size() - first >= 16) [[likely]] {
      std::memcpy(&window, bytes_.data() + first, 16);
    } else {
      const std::size_t last = static_cast<std::size_t>((position + n - 1) / 8);
      for (std::size_t i = first; i <= last; ++i) {
        window |= static_cast<unsigned __int128>(bytes_[i]) << (8 * (i - first));
      }
    }
    const std::uint64_t value = static_cast<std::uint64_t>(window >> shift);
    return n == 64 ? value : value & ((std::uint64_t{1} << n) - 1);
  }
  [[nodiscard]] Decoded<std::uint64_t> varint_slow() noexcept;

  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
  Tick base_;
};

}  // namespace vey_protocol::codec
