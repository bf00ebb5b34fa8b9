#pragma once
// The render clock: the server tick, with its fraction, at which the shown match is drawn now. It
// runs at the rate the spoke announces, slews toward the freshest estimate of the server's tick by
// at most 5 % of the elapsed ticks (so the picture never visibly speeds up or stutters), jumps only
// when it lags that estimate by more than 20 ticks, and never goes backwards. Main thread only.
//
//   RenderClock clock(welcome_tick, welcome.arrival);  // the welcome batch's largest tick
//   clock.upkeep(batch);                               // each batch that holds records, first
//   auto time = clock.at(now);                         // before each batch is applied, and per step
//
// Time is always passed in. `at` with the same `now` twice gives the same time; a `now` earlier
// than the last one never moves the clock back.
#include <chrono>
#include <cstdint>
#include <deque>

#include "protocol/src/codec/bit_reader.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::session {
struct RecordBatch;
}

namespace vey_client::play::session::clock {

using Clock = std::chrono::steady_clock;
using vey_protocol::Tick;

inline constexpr std::chrono::milliseconds kTick{50};
inline constexpr std::uint16_t kFullRate = 65535;
inline constexpr Clock::duration kSampleSpan = std::chrono::seconds{2};
// Lagging the estimate by more than this many ticks jumps to it instead of slewing.
inline constexpr double kJumpTicks = 20.0;
// The largest share of the elapsed ticks by which the clock gains or slows in one call.
inline constexpr double kSlew = 0.05;

class RenderClock {
 public:
  struct Sample {
    Tick tick;
    Clock::time_point arrival;
  };

  RenderClock(Tick tick, Clock::time_point arrival);

  // Keeps the last 2 s of the largest tick of each batch; a `ClockRate` record restarts the
  // samples at its tick and sets the rate (the last of a batch wins). A batch with no records
  // is skipped.
  void upkeep(const RecordBatch& batch);

  // The render time at `now`; advances the clock. Ticks beyond the time's range give the largest
  // time rather than none.
  [[nodiscard]] vey_render::view::RenderTime at(Clock::time_point now);

  [[nodiscard]] std::uint16_t rate() const { return rate_; }
  [[nodiscard]] double last_ticks() const { return last_ticks_; }
  [[nodiscard]] const std::deque<Sample>& samples() const { return samples_; }

 private:
  std::deque<Sample> samples_;
  Clock::time_point last_at_;
  double last_ticks_;
  std::uint16_t rate_ = kFullRate;
};

// Ticks of the server's clock in a wall-clock duration at full rate.
[[nodiscard]] double in_ticks(Clock::duration duration);
// The whole tick and its fraction of a tick count; the largest time for counts at or beyond 2^64.
[[nodiscard]] vey_render::view::RenderTime render_time(double ticks);

}  // namespace vey_client::play::session::clock
