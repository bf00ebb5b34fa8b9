/*
 * Packs fields into an accumulator and moves whole bytes to the output, keeping at most seven bits
 * between calls until `finish` flushes them.
 */
#include "protocol/src/codec/bit_writer.hpp"

namespace vey_protocol::codec {

void BitWriter::bits(std::uint64_t value, unsigned n) {
  if (n == 0) return;
  // A shift by 64 would be undefined, so a full-width value skips the mask.
  if (n < 64) value &= (std::uint64_t{1} << n) - 1;
  // Seven held bits plus 64 new ones need 71, hence the 128-bit accumulator.
  accumulator_ |= static_cast<unsigned __int128>(value) << count_;
  count_ += n;
  while (count_ >= 8) {
    output_->push_back(static_cast<std::uint8_t>(accumulator_));
    accumulator_ >>= 8;
    count_ -= 8;
  }
}

void BitWriter::varint(std::uint64_t value) {
  while (value >= 0x80) {
    bits((value & 0x7F) | 0x80, 8);
    value >>= 7;
  }
  bits(value, 8);
}

void BitWriter::signed_varint(std::int64_t value) {
  const auto u = static_cast<std::uint64_t>(value);
  varint((u << 1) ^ static_cast<std::uint64_t>(value >> 63));
}

void BitWriter::finish() {
  if (count_ > 0) {
    output_->push_back(static_cast<std::uint8_t>(accumulator_));
    accumulator_ = 0;
    count_ = 0;
  }
}

}  // namespace vey_protocol::codec
