#pragma once
// UTF-8 checks and the lossy conversion: every maximal invalid subsequence becomes one U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace vey_common::text {

// The length of the longest prefix of `bytes` that is whole, valid UTF-8.
[[nodiscard]] std::size_t valid_utf8_prefix(std::string_view bytes) noexcept;

[[nodiscard]] inline bool is_valid_utf8(std::string_view bytes) noexcept {
  return valid_utf8_prefix(bytes) == bytes.size();
}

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
