// The thread's isolation depth: how many boundaries the calling thread is currently inside.
//
// The panic hook reads it at the raise point: above 0, a boundary will catch the panic and needs
// its capture; at 0 nothing will, and the process ends. Code that runs a whole thread body under
// its own catch (process-lifetime threads) holds a `Depth` for the body's lifetime.
//
//     {
//       Depth depth = Depth::raise();   // isolate_depth() is one higher until `depth` goes away
//       …
//     }
#pragma once

#include <cstdint>
#include <limits>

#include "vey-common/src/isolation/internal/depth_state.hpp"

namespace vey_common::isolation {

// The calling thread's depth.
[[nodiscard]] inline std::uint32_t isolate_depth() noexcept { return internal::isolate_depth; }

// One level of depth, held for the lifetime of the guard. Not copyable; moving hands the level on.
class [[nodiscard]] Depth {
 public:
  // Saturates at the largest value rather than wrapping to 0 (which would read as "uncaught").
  static Depth raise() noexcept {
    if (internal::isolate_depth != std::numeric_limits<std::uint32_t>::max()) {
      ++internal::isolate_depth;
    }
    return Depth();
  }

  Depth(Depth&& other) noexcept : held_(other.held_) { other.held_ = false; }
  Depth& operator=(Depth&&) = delete;
  Depth(const Depth&) = delete;
  Depth& operator=(const Depth&) = delete;

  // Never below 0, whatever else lowered the depth meanwhile.
  ~Depth() {
    if (held_ && internal::isolate_depth != 0) {
      --internal::isolate_depth;
    }
  }

 private:
  Depth() noexcept = default;
  bool held_ = true;
};

}  // namespace vey_common::isolation
