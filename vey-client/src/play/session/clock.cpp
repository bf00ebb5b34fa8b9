#include "vey-client/src/play/session/clock.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "vey-client/src/play/session/age.hpp"
#include "vey-client/src/play/session/session.hpp"

namespace vey_client::play::session::clock {

using vey_render::view::RenderTime;

double in_ticks(Clock::duration duration) {
  return std::chrono::duration_cast<std::chrono::duration<double>>(duration).count() /
         std::chrono::duration_cast<std::chrono::duration<double>>(kTick).count();
}

RenderTime render_time(double ticks) {
  // Only a count at or past 2^64 is refused here (the clock never goes below its first tick), and
  // the picture must still be drawn at some time: the last one there is.
  return RenderTime::from_ticks(ticks).value_or(RenderTime{std::numeric_limits<Tick>::max(), 0.0f});
}

RenderClock::RenderClock(Tick tick, Clock::time_point arrival)
    : samples_{Sample{tick, arrival}}, last_at_(arrival), last_ticks_(static_cast<double>(tick)) {}

void RenderClock::upkeep(const RecordBatch& batch) {
  if (batch.records.empty()) return;
  while (!samples_.empty() && age(samples_.front().arrival, batch.arrival) > kSampleSpan) samples_.pop_front();
  Tick largest = 0;
  for (const auto& [tick, record] : batch.records) largest = std::max(largest, tick);
  samples_.push_back(Sample{largest, batch.arrival});
  for (const auto& [tick, record] : batch.records) {
    if (const auto* rate = std::get_if<vey_protocol::ClockRate>(&record)) {
      samples_.clear();
      samples_.push_back(Sample{tick, batch.arrival});
      rate_ = rate->rate;
    }
  }
}

RenderTime RenderClock::at(Clock::time_point now) {
  // Exact in a float for every rate, so 65535 runs at exactly one server tick per wall tick.
  const double f = static_cast<float>((static_cast<double>(rate_) + 1.0) / 65536.0);
  const double dt = in_ticks(age(last_at_, now));
  const double extrapolated = last_ticks_ + dt * f;
  double estimate = -std::numeric_limits<double>::infinity();
  for (const Sample& sample : samples_) {
    estimate = std::max(estimate, static_cast<double>(sample.tick) + in_ticks(age(sample.arrival, now)) * f);
  }
  const double lag = estimate - extrapolated;
  double t = lag > kJumpTicks ? estimate : extrapolated + std::clamp(lag, -(kSlew * dt * f), kSlew * dt);
  t = std::max(t, last_ticks_);
  last_ticks_ = t;
  last_at_ = std::max(last_at_, now);
  return render_time(t);
}

}  // namespace vey_client::play::session::clock
