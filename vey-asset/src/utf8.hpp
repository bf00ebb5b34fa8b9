#pragma once
// Strict UTF-8 validation of outside bytes (no overlong forms, no surrogates, nothing above
// U+10FFFF). FIXME: use vey_common's validator once it lands on main.
#include <cstdint>
#include <span>

namespace vey_asset::utf8 {

[[nodiscard]] bool valid(std::span<const std::uint8_t> bytes);

}  // namespace vey_asset::utf8
