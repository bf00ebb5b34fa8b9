#pragma once
// Writes values in the compact root encoding, with ways to break it on purpose: over-long
// varints, raw option/bool bytes, invalid text bytes and forged list counts.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "vey-asset/tests/forge/bytes.hpp"

namespace vey_asset::forge {

class RootWriter {
 public:
  // An unsigned LEB128 varint; `extra` continuation bytes of zero bits make it longer than
  // needed (80 00 is zero written in two bytes).
  RootWriter& varint(std::uint64_t value, int extra = 0);
  RootWriter& u8(std::uint8_t value);
  RootWriter& u16(std::uint16_t value) { return varint(value); }
  RootWriter& u32(std::uint32_t value) { return varint(value); }
  RootWriter& u64(std::uint64_t value) { return varint(value); }
  RootWriter& i16(std::int16_t value);
  RootWriter& i32(std::int32_t value);
  RootWriter& i64(std::int64_t value);
  RootWriter& f32(float value);
  RootWriter& f64(double value);
  RootWriter& boolean(bool value) { return u8(value ? 1 : 0); }
  RootWriter& text(std::string_view value);
  // Text with any bytes, UTF-8 or not.
  RootWriter& raw_text(std::span<const std::uint8_t> value);
  RootWriter& absent() { return u8(0); }
  RootWriter& present() { return u8(1); }
  // A list's count (the elements follow through further calls).
  RootWriter& count(std::uint64_t value) { return varint(value); }
  RootWriter& variant(std::uint32_t index) { return varint(index); }
  RootWriter& raw(std::span<const std::uint8_t> value);

  [[nodiscard]] const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

}  // namespace vey_asset::forge
