/*
 * Reads primitive values from a borrowed span by moving one cursor forward. The wider unsigned
 * integers share `varint`, the signed ones from 16 bits up undo zigzag on top of them, and floats
 * and text take their raw bytes through `bytes`. A fault does not put the cursor back, so bytes
 * consumed before it stay consumed.
 */
#include "vey-asset/src/root.hpp"

#include "vey-common/src/text/text.hpp"

namespace vey_asset::root {

Result<std::span<const std::uint8_t>> Reader::bytes(std::size_t n) {
  // Comparing with what remains, rather than adding `n` to the position, cannot overflow for a
  // huge `n`.
  if (n > remaining()) return std::unexpected(RootFault::End);
  const auto out = bytes_.subspan(position_, n);
  position_ += n;
  return out;
}

Result<std::uint8_t> Reader::u8() {
  if (remaining() == 0) return std::unexpected(RootFault::End);
  return bytes_[position_++];
}

Result<std::int8_t> Reader::i8() { return static_cast<std::int8_t>(VEY_TRY(u8())); }

// Each byte gives seven bits, lowest group first: 0xAC 0x02 is 0x2C | (2 << 7) = 300. `last_max`
// bounds byte number `max_bytes` to the bits still free in the width: a u16 has 16 − 14 = 2 left,
// hence at most 3, and a u32 has 32 − 28 = 4, hence 15.
Result<std::uint64_t> Reader::varint(int max_bytes, std::uint8_t last_max) {
  std::uint64_t value = 0;
  for (int i = 0; i < max_bytes; ++i) {
    const std::uint8_t byte = VEY_TRY(u8());
    if (i == max_bytes - 1 && byte > last_max) return std::unexpected(RootFault::Malformed);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return value;
  }
  return std::unexpected(RootFault::Malformed);  // unreachable: the last byte's high bit is refused
}

Result<std::uint16_t> Reader::u16() {
  return static_cast<std::uint16_t>(VEY_TRY(varint(3, 3)));
}
Result<std::uint32_t> Reader::u32() {
  return static_cast<std::uint32_t>(VEY_TRY(varint(5, 15)));
}
Result<std::uint64_t> Reader::u64() { return varint(10, 1); }

namespace {
// Maps 0, 1, 2, 3 to 0, −1, 1, −2. The low bit is the sign: `~(v & 1) + 1` is all ones when it is
// set and zero otherwise, so the xor either flips the halved value or keeps it.
template <class Signed, class Unsigned>
Signed unzigzag(Unsigned v) {
  return static_cast<Signed>((v >> 1) ^ (~(v & 1) + 1));
}
}  // namespace

Result<std::int16_t> Reader::i16() {
  return unzigzag<std::int16_t, std::uint16_t>(VEY_TRY(u16()));
}
Result<std::int32_t> Reader::i32() {
  return unzigzag<std::int32_t, std::uint32_t>(VEY_TRY(u32()));
}
Result<std::int64_t> Reader::i64() {
  return unzigzag<std::int64_t, std::uint64_t>(VEY_TRY(u64()));
}

Result<float> Reader::f32() {
  const auto raw = VEY_TRY(bytes(4));
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | raw[static_cast<std::size_t>(i)];
  return std::bit_cast<float>(bits);
}

Result<double> Reader::f64() {
  const auto raw = VEY_TRY(bytes(8));
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | raw[static_cast<std::size_t>(i)];
  return std::bit_cast<double>(bits);
}

Result<bool> Reader::boolean() {
  const std::uint8_t byte = VEY_TRY(u8());
  if (byte > 1) return std::unexpected(RootFault::Malformed);
  return byte == 1;
}

Result<std::string> Reader::text() {
  const std::uint64_t length = VEY_TRY(u64());
  // Compared while still 64 bits wide, so the cast below cannot shorten an oversized length into
  // one that fits.
  if (length > remaining()) return std::unexpected(RootFault::End);
  const auto raw = VEY_TRY(bytes(static_cast<std::size_t>(length)));
  if (!vey_common::text::valid_utf8(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()))) return std::unexpected(RootFault::Malformed);
  return std::string(raw.begin(), raw.end());
}

Result<std::uint32_t> Reader::variant(std::uint32_t variants) {
  const std::uint32_t index = VEY_TRY(u32());
  if (index >= variants) return std::unexpected(RootFault::Refused);
  return index;
}

}  // namespace vey_asset::root
