#pragma once
// Characters of texts that arrive from outside; the texts are checked first with
// vey_common::text::valid_utf8.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vey_protocol::codec {

// The scalar value starting at `text[at]` and its byte length; only for text that valid_utf8 accepts.
struct Scalar {
  char32_t value;
  std::size_t length;
};
[[nodiscard]] Scalar scalar_at(std::string_view text, std::size_t at) noexcept;

}  // namespace vey_protocol::codec
