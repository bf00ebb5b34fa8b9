#include "vey-common/src/text/text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vey_common::text {
namespace {

void saturating_increment(std::uint32_t& n) noexcept {
  if (n != std::numeric_limits<std::uint32_t>::max()) ++n;
}

}  // namespace

std::size_t utf8_sequence(std::string_view s, std::size_t i) noexcept {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // the allowed range of the second byte
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    length = 2;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    length = 3;
    if (b0 == 0xe0) low = 0xa0;   // no overlong forms
    if (b0 == 0xed) high = 0x9f;  // no surrogates
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    length = 4;
    if (b0 == 0xf0) low = 0x90;   // no overlong forms
    if (b0 == 0xf4) high = 0x8f;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
  }
  return length;
}

std::size_t first_invalid_utf8(std::string_view bytes) noexcept {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    // Most texts are ASCII, and most others are ASCII between their few other characters: eight
    // bytes at a time while none has its high bit set, then byte by byte up to the one that has.
    for (; i + 8 <= size; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      if ((word & 0x8080808080808080ULL) != 0) break;
    }
    while (i < size && data[i] < 0x80) ++i;
    if (i == size) break;
    const std::size_t length = utf8_sequence(bytes, i);
    if (length == 0) return i;
    i += length;
  }
  return i;
}

bool valid_utf8(std::string_view bytes) noexcept { return first_invalid_utf8(bytes) == bytes.size(); }

LineColumn line_column(std::string_view text, std::size_t offset) noexcept {
  LineColumn at{1, 1};
  for (std::size_t i = 0; i < text.size() && i < offset;) {
    if (text[i] == '\n') {
      saturating_increment(at.line);
      at.column = 1;
    } else {
      saturating_increment(at.column);
    }
    const std::size_t length = utf8_sequence(text, i);
    i += length == 0 ? 1 : length;
  }
  return at;
}

}  // namespace vey_common::text
