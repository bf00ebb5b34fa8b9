#pragma once
// The shown match's render clock: the server time at which a frame draws the match.
// FIXME: gives the newest tick that a batch brought, at fraction 0; the clock's own rate, slew and
// jumps come with its own work, which replaces this stand-in behind the same calls.
#include <algorithm>
#include <chrono>

#include "protocol/src/codec/bit_reader.hpp"
#include "vey-render/src/view/time.hpp"

namespace vey_client::play::session::clock {

class RenderClock {
 public:
  // Seeded with the welcome batch's largest tick and its arrival.
  [[nodiscard]] static RenderClock seeded(vey_protocol::Tick tick, std::chrono::steady_clock::time_point /*arrival*/) {
    return RenderClock(tick);
  }
  // A batch brought records of `tick`.
  void note(vey_protocol::Tick tick) { newest_ = std::max(newest_, tick); }
  [[nodiscard]] vey_render::view::RenderTime at(std::chrono::steady_clock::time_point /*now*/) const {
    return vey_render::view::RenderTime{newest_, 0.0f};
  }

 private:
  explicit RenderClock(vey_protocol::Tick tick) : newest_(tick) {}
  vey_protocol::Tick newest_;
};

}  // namespace vey_client::play::session::clock
