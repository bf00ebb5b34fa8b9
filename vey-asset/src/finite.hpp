// The float checks every root reader applies to the numbers it reads.
#pragma once

namespace vey_asset {

// x − x is exactly zero for every finite x, and NaN for infinities and NaN.
[[nodiscard]] constexpr bool finite(float x) { return x - x == 0.0f; }
[[nodiscard]] constexpr bool above_zero(float x) { return finite(x) && x > 0.0f; }

}  // namespace vey_asset
