// Text helpers: UTF-8 validation and the line/column of a byte offset, for messages that point
// into a text (a parse error in a settings file, for example).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vey_common::text {

// The length of the well-formed UTF-8 sequence that starts at byte `at` of `bytes` (1 to 4), or 0
// when the bytes there are malformed. `at` must be below `bytes.size()`.
[[nodiscard]] std::size_t utf8_sequence(std::string_view bytes, std::size_t at) noexcept;

// The offset of the first byte of `bytes` that begins no well-formed UTF-8 sequence; `bytes.size()`
// when there is none. Everything before it is well-formed, so the offset is the same in the lossy text.
[[nodiscard]] std::size_t first_invalid_utf8(std::string_view bytes) noexcept;

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
[[nodiscard]] bool valid_utf8(std::string_view bytes) noexcept;

struct LineColumn {
  std::uint32_t line;
  std::uint32_t column;
  friend bool operator==(const LineColumn&, const LineColumn&) = default;
};

// The 1-based line and column of the character that begins at byte `offset` of `text`: characters
// that start before `offset` are counted (one column each, a line feed starts a new line; a carriage
// return is an ordinary character); an offset past the end counts the whole text. Both counts
// saturate. `text` is expected to be UTF-8; each byte of a malformed sequence counts as one character.
[[nodiscard]] LineColumn line_column(std::string_view text, std::size_t offset) noexcept;

}  // namespace vey_common::text
