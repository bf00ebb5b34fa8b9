/*
 * Appends encoded values to one byte buffer, each call returning the writer so that calls chain.
 * Wider integers become varints, signed ones zigzagged first, while floats keep their
 * little-endian bits; no types are recorded, so the call order is the layout.
 */
#include "vey-asset/tests/forge/root_writer.hpp"

#include <bit>

namespace vey_asset::forge {

// Seven bits a byte, lowest first; the do-while gives zero its one byte. 300 is AC 02, and with
// one extra byte AC 82 00, the last byte clearing the continuation bit.
RootWriter& RootWriter::varint(std::uint64_t value, int extra) {
  do {
    std::uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0 || extra > 0) byte |= 0x80;
    bytes_.push_back(byte);
  } while (value != 0);
  for (int i = 0; i < extra; ++i) bytes_.push_back(i + 1 < extra ? 0x80 : 0x00);
  return *this;
}

RootWriter& RootWriter::u8(std::uint8_t value) {
  bytes_.push_back(value);
  return *this;
}

// Zigzag written arithmetically, not with shifts of signed values.
RootWriter& RootWriter::i16(std::int16_t value) {
  return varint(value >= 0 ? 2 * std::uint64_t(value) : 2 * std::uint64_t(-(value + 1)) + 1);
}
RootWriter& RootWriter::i32(std::int32_t value) {
  return varint(value >= 0 ? 2 * std::uint64_t(value) : 2 * std::uint64_t(-(std::int64_t(value) + 1)) + 1);
}
// Adding 1 before negating keeps the least value from overflowing: −2^63 becomes 2^64 − 1, and −1
// becomes 1.
RootWriter& RootWriter::i64(std::int64_t value) {
  const std::uint64_t magnitude =
      value >= 0 ? std::uint64_t(value) : std::uint64_t(-(value + 1));
  return varint(value >= 0 ? 2 * magnitude : 2 * magnitude + 1);
}

RootWriter& RootWriter::f32(float value) {
  put_le(bytes_, std::bit_cast<std::uint32_t>(value), 4);
  return *this;
}
RootWriter& RootWriter::f64(double value) {
  put_le(bytes_, std::bit_cast<std::uint64_t>(value), 8);
  return *this;
}

RootWriter& RootWriter::text(std::string_view value) {
  varint(value.size());
  bytes_.insert(bytes_.end(), value.begin(), value.end());
  return *this;
}

RootWriter& RootWriter::raw_text(std::span<const std::uint8_t> value) {
  varint(value.size());
  return raw(value);
}

RootWriter& RootWriter::raw(std::span<const std::uint8_t> value) {
  append(bytes_, value);
  return *this;
}

}  // namespace vey_asset::forge
