#pragma once
// The special values the arithmetic tests feed in.
#include <cstdint>
#include <limits>

namespace vey_render::testing {

inline constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();
inline constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

}  // namespace vey_render::testing
