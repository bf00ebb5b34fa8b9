// The per-thread boundary depth behind `Depth`. Only `Depth`, the panic hook and tests that need
// a depth no real nesting can reach touch it directly.
#pragma once

#include <cstdint>

namespace vey_common::isolation::internal {

// How many isolation boundaries the thread is inside; above 0 a boundary will catch a panic.
inline thread_local std::uint32_t isolate_depth = 0;

}  // namespace vey_common::isolation::internal
