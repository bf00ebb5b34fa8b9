/*
 * Decodes one UTF-8 character by choosing its length from the first byte. Nothing is checked here:
 * malformed text, or an `at` inside a character, could read past the end or give a wrong value.
 */
#include "protocol/src/codec/utf8.hpp"

namespace vey_protocol::codec {

Scalar scalar_at(std::string_view text, std::size_t at) noexcept {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data()) + at;
  const std::uint8_t b = p[0];
  if (b < 0x80) return {b, 1};
  // C3 A9 gives (3 << 6) | 0x29 = 0xE9.
  if (b < 0xE0) return {static_cast<char32_t>(((b & 0x1F) << 6) | (p[1] & 0x3F)), 2};
  if (b < 0xF0) {
    return {static_cast<char32_t>(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)), 3};
  }
  return {static_cast<char32_t>(((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) |
                                (p[3] & 0x3F)),
          4};
}

}  // namespace vey_protocol::codec
