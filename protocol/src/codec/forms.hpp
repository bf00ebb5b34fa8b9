#pragma once
// The generic wire forms that every record is built from, and `checked`, the pattern of every value
// that carries a rule.
//
//   bool       1 bit                      Option<T>   presence bit, then T
//   u16 / u32  varint within the width   BoundedVec  varint count (at most N), then the items
//   tick       signed varint + base      BoundedString<N>  varint byte length (at most N), bytes, UTF-8
//
// Decoders are free functions or static `decode(BitReader&)` members; the templates below take any
// callable of the shape `Decoded<T>(BitReader&)` for the items.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "protocol/src/codec/bit_reader.hpp"
#include "protocol/src/codec/bit_writer.hpp"
#include "protocol/src/codec/decode_error.hpp"

namespace vey_protocol::codec {

template <class F>
using DecodedBy = typename std::invoke_result_t<F&, BitReader&>::value_type;

[[nodiscard]] inline Decoded<bool> boolean(BitReader& reader) noexcept {
  return VEY_TRY(reader.bits(1)) == 1;
}

// Varints bounded to 16 and 32 bits: OutOfRange at the varint for a larger value.
[[nodiscard]] Decoded<std::uint16_t> u16(BitReader& reader) noexcept;
[[nodiscard]] Decoded<std::uint32_t> u32(BitReader& reader) noexcept;
[[nodiscard]] Decoded<std::uint64_t> u64(BitReader& reader) noexcept;

// A signed varint that must fit a signed 32-bit integer (OutOfRange at the varint otherwise).
[[nodiscard]] Decoded<std::int32_t> i32(BitReader& reader) noexcept;

// The reader's base plus a signed varint, modulo 2^64.
[[nodiscard]] Decoded<Tick> tick(BitReader& reader) noexcept;

// A string of at most `max_bytes` UTF-8 bytes: BadLength at the length when above the bound (no byte
// is read), Truncated at a missing byte, OutOfRange at the length when the bytes are not UTF-8.
[[nodiscard]] Decoded<std::string> bounded_text(BitReader& reader, std::size_t max_bytes);

// A presence bit, then the item when the bit is 1.
template <class F>
[[nodiscard]] Decoded<std::optional<DecodedBy<F>>> option(BitReader& reader, F&& item) {
  if (!VEY_TRY(boolean(reader))) return std::optional<DecodedBy<F>>{};
  return std::optional<DecodedBy<F>>(VEY_TRY(std::invoke(item, reader)));
}

// A varint count of at most `max_count` (BadLength at the count), then that many items; the first
// failing item ends the decode. Storage is reserved only after the bound is checked.
template <class F>
[[nodiscard]] Decoded<std::vector<DecodedBy<F>>> vec(BitReader& reader, std::size_t max_count, F&& item) {
  const std::uint64_t start = reader.position();
  const std::uint64_t count = VEY_TRY(reader.varint());
  if (count > max_count) return fail(DecodeErrorKind::BadLength, start);
  std::vector<DecodedBy<F>> items;
  items.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) items.push_back(VEY_TRY(std::invoke(item, reader)));
  return items;
}

// Decodes a raw value with `raw` (whose failures pass through unchanged), then hands it to `check`,
// a checking constructor returning std::optional; a refusal is OutOfRange at the raw value's first bit.
template <class Raw, class Check>
[[nodiscard]] auto checked(BitReader& reader, Raw&& raw, Check&& check)
    -> Decoded<typename std::invoke_result_t<Check&, DecodedBy<Raw>&&>::value_type> {
  const std::uint64_t start = reader.position();
  auto value = std::invoke(check, VEY_TRY(std::invoke(raw, reader)));
  if (!value) return fail(DecodeErrorKind::OutOfRange, start);
  return std::move(*value);
}

// Reads the bits up to the next byte boundary; a one among them is OutOfRange at the first padding bit.
[[nodiscard]] Decoded<void> padding(BitReader& reader) noexcept;

// Encoders of the same forms.
template <class T, class F>
void option(BitWriter& writer, const std::optional<T>& value, F&& item) {
  writer.boolean(value.has_value());
  if (value) std::invoke(item, writer, *value);
}

template <class T, class F>
void vec(BitWriter& writer, const std::vector<T>& items, F&& item) {
  writer.varint(items.size());
  for (const T& value : items) std::invoke(item, writer, value);
}

}  // namespace vey_protocol::codec
