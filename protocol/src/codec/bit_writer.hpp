#pragma once
// Writes least-significant-bit-first fields into a caller's byte vector (the client's side of the
// link; encoding cannot fail).
//
// The writer holds up to 128 pending bits and appends whole bytes as they fill, so a 64-bit field at
// any bit offset fits. Call `finish` once after the last field: it appends the last partial byte with
// its unused high bits zero. The output vector is borrowed; reserve it once and reuse it so that
// writing a datagram does not allocate.
//
//   std::vector<std::uint8_t> out;
//   BitWriter writer(out);
//   writer.bits(1, 1);
//   writer.varint(300);
//   writer.finish();            // out == {0x59, 0x05, 0x00}
#include <cstdint>
#include <vector>

namespace vey_protocol::codec {

class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& output) noexcept : output_(&output) {}

  // The low n bits of `value` (n at most 64; higher bits of `value` are ignored).
  void bits(std::uint64_t value, unsigned n);

  // The value's shortest LEB128 bytes, each an 8-bit field.
  void varint(std::uint64_t value);

  // The zigzag form of `value` as a varint.
  void signed_varint(std::int64_t value);

  void boolean(bool value) { bits(value ? 1 : 0, 1); }

  // Appends the held bits (if any) as a last byte padded with zeros.
  void finish();

 private:
  std::vector<std::uint8_t>* output_;
  unsigned __int128 accumulator_ = 0;
  std::uint32_t count_ = 0;
};

}  // namespace vey_protocol::codec
