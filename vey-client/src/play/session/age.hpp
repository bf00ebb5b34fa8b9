#pragma once
// How long ago an instant was, as the watch and the clock measure it: never negative (an instant
// from a later batch than `now` counts as just now) and saturating instead of wrapping.
#include <chrono>
#include <limits>

namespace vey_client::play::session {

[[nodiscard]] inline std::chrono::steady_clock::duration age(std::chrono::steady_clock::time_point since,
                                                             std::chrono::steady_clock::time_point now) {
  using Rep = std::chrono::steady_clock::rep;
  const Rep later = now.time_since_epoch().count();
  const Rep earlier = since.time_since_epoch().count();
  if (later <= earlier) return {};
  Rep elapsed = 0;
  if (__builtin_sub_overflow(later, earlier, &elapsed)) elapsed = std::numeric_limits<Rep>::max();
  return std::chrono::steady_clock::duration{elapsed};
}

}  // namespace vey_client::play::session
