// LEB128 decoding (unsigned, least significant group of 7 bits first) over a caller's byte reader.
//
//     auto value = varint::decode([&]() -> std::expected<std::uint8_t, Truncated> { return reader.byte(); });
//     // value: the reader's error, or std::nullopt when the encoding does not fit 64 bits, or the value
//
// At most ten bytes are read. Over-long forms (a value followed by redundant zero groups, such as
// 0x80 0x00 for 0) are accepted; a caller that admits only the shortest form counts the bytes used.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <type_traits>

#include "vey-common/src/error/try.hpp"

namespace vey_common::varint {

// `read` returns `std::expected<std::uint8_t, E>`; its error is passed through unchanged.
template <class Read>
[[nodiscard]] auto decode(Read&& read)
    -> std::expected<std::optional<std::uint64_t>, typename std::invoke_result_t<Read&>::error_type> {
  std::uint64_t value = 0;
  for (unsigned group = 0; group < 9; ++group) {
    const std::uint8_t byte = VEY_TRY(read());
    value |= static_cast<std::uint64_t>(byte & 0x7f) << (7 * group);
    if (byte < 0x80) return value;
  }
  // The tenth byte holds only the top bit of 64.
  const std::uint8_t last = VEY_TRY(read());
  if (last > 1) return std::nullopt;
  return value | static_cast<std::uint64_t>(last) << 63;
}

}  // namespace vey_common::varint
