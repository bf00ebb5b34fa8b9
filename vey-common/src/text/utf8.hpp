#pragma once
// The lossy UTF-8 conversion (every maximal invalid subsequence becomes one U+FFFD) and character
// boundaries, beside the checks of text.hpp.
#include <cstddef>
#include <string>
#include <string_view>

namespace vey_common::text {

// Appends `bytes` to `out` with each maximal invalid subsequence replaced by U+FFFD.
void append_lossy_utf8(std::string& out, std::string_view bytes);

[[nodiscard]] inline std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  append_lossy_utf8(out, bytes);
  return out;
}

// The largest character boundary of `bytes` at or below `at` (at most `bytes.size()`); `bytes`
// must be valid UTF-8 up to there.
[[nodiscard]] std::size_t floor_char_boundary(std::string_view bytes, std::size_t at) noexcept;

}  // namespace vey_common::text
