// Counts of rows and objects are summed in 64 bits and written to the GPU in 32.
#pragma once

#include <cstdint>
#include <limits>

namespace vey_render {

// The largest count a 32-bit word holds, in the type the counts are summed in.
inline constexpr std::uint64_t kU32MaxWide = std::numeric_limits<std::uint32_t>::max();

}  // namespace vey_render
