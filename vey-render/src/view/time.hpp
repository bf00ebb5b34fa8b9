#pragma once
// The render clock's reading: a server tick and the part of the next tick that has passed.
//
//   auto time = RenderTime::make(tick, fraction);     // none unless 0 ≤ fraction < 1
//   auto time = RenderTime::from_ticks(ticks);        // from a tick count as a double
//
// The two constructors are the only ways to a time whose fraction is known to lie in [0, 1);
// the fields stay public so that records and tests can state a time directly.
#include <cstdint>
#include <optional>

namespace vey_render::view {

struct RenderTime {
  std::uint64_t tick;  // server tick, 20 a second
  float fraction;      // 0 ≤ fraction < 1

  // Empty when the fraction is not in [0, 1) (NaN included).
  [[nodiscard]] static std::optional<RenderTime> make(std::uint64_t tick, float fraction);
  // Empty when the count is negative, not a number, or 2^64 or more. A fractional part that would
  // round to 1.0 as a float moves the time to the start of the next tick instead.
  [[nodiscard]] static std::optional<RenderTime> from_ticks(double ticks);

  friend bool operator==(const RenderTime&, const RenderTime&) = default;
};

}  // namespace vey_render::view
