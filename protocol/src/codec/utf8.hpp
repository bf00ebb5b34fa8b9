#pragma once
// UTF-8 checks for texts that arrive from outside.
// FIXME: use vey_common's UTF-8 validator once it lands on main.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vey_protocol::codec {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
[[nodiscard]] bool is_utf8(std::string_view text) noexcept;

// The scalar value starting at `text[at]` and its byte length; only for text that `is_utf8` accepts.
struct Scalar {
  char32_t value;
  std::size_t length;
};
[[nodiscard]] Scalar scalar_at(std::string_view text, std::size_t at) noexcept;

}  // namespace vey_protocol::codec
