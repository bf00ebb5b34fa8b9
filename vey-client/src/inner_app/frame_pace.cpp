#include "vey-client/src/inner_app/frame_pace.hpp"

namespace vey_client::inner_app {

Duration refresh_interval(int hz) noexcept {
  const int rate = hz > 0 ? hz : kUnknownRefreshHz;
  return std::chrono::duration_cast<Duration>(std::chrono::nanoseconds(1'000'000'000 / rate));
}

Instant FramePace::next(Instant began, Duration interval) noexcept {
  // A frame that began before its slot (a redraw asked at once, for a resize) keeps the slots.
  if (!slot_ || began >= *slot_ + interval) slot_ = began;
  *slot_ += interval;
  return *slot_;
}

}  // namespace vey_client::inner_app
