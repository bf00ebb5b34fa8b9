/*
 * Keeps the last second of frame times in a ring and derives the frame rate from its oldest and
 * newest entries.
 */
#include "vey-client/src/play/screens/screens.hpp"

namespace vey_client::play::screens {

void FrameWindow::record(Instant at) {
  if (count_ == kCapacity) {
    first_ = (first_ + 1) % kCapacity;
    --count_;
  }
  times_[(first_ + count_) % kCapacity] = at;
  ++count_;
  // Ends at the latest on the time just written, whose age is zero.
  while (count_ > 0 && at - this->at(0) > std::chrono::seconds(1)) {
    first_ = (first_ + 1) % kCapacity;
    --count_;
  }
}

std::optional<float> FrameWindow::fps() const {
  if (count_ == 0) return std::nullopt;
  const auto span = at(count_ - 1) - at(0);
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(span);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(span - whole);
  const float seconds = static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
  if (!(seconds > 0.0f)) return std::nullopt;
  // Counts intervals, not frames: 61 times spanning one second give 60.
  return static_cast<float>(count_ - 1) / seconds;
}

}  // namespace vey_client::play::screens
