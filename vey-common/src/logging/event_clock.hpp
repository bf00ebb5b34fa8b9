#pragma once
// The wall clock that events are stamped with, read from the CPU's time-stamp counter.
//
// Every logged event reads the wall clock, and on a virtual machine the system's read costs about
// as much as the rest of a recorded event. The counter is read instead and turned into wall-clock
// nanoseconds by a linear fit: its rate against the steady clock between two samples of all three
// clocks, its offset from the wall clock at the later one. A fit serves for `kFitSpan` of steady
// time after its sample; the first event past it takes a new sample (a few system reads a tenth of a
// second of logging) and fits the rate again over the whole time since the last one.
//
// What it costs in precision: a stamp is within `kPrecision` of the wall clock's own reading, as
// usual within about a microsecond: a sample whose counter bracket is wider than `kWidestBracket`
// (a preemption between the reads) gives no fit, so a fit's offset is off by at most half of it
// and its rate by at most a bracket over the baseline (20 µs over a span of the first fit, 2 µs
// over later ones, as usual tens of nanoseconds), plus any change of the wall clock's slew within
// one span (the fit follows the slew of the span before: at most 50 µs at the kernel's largest
// slew, far less as usual). A step of the wall clock shows in the stamps one span later at most.
// The stamps of one thread never go back: a new fit that would start behind the last one's
// reading (by less than `kPrecision`) starts at that reading instead and runs slower by the
// difference over its span, meeting the wall clock at its end; only a step of the wall clock back
// by more than that shows as a step back, and a read that meets another thread's refit takes the
// system's own reading. Until the first fit (the first `kBaseline` of logging), where the counter
// is not invariant, and off x86-64, every read is the system's own.
#include <atomic>
#include <cstdint>
#include <optional>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace vey_common::logging {

// The three clocks read together: the counter, CLOCK_MONOTONIC and CLOCK_REALTIME, in nanoseconds;
// `bracket_nanos`, the steady time between the counter reads around them (0 where not measured).
struct ClockSample {
  std::uint64_t ticks = 0;
  std::int64_t steady_nanos = 0;
  std::int64_t unix_nanos = 0;
  std::int64_t bracket_nanos = 0;
};

// Wall-clock nanoseconds as a linear function of the counter, valid over [from_ticks, until_ticks).
struct TickFit {
  std::uint64_t from_ticks = 0;
  std::uint64_t until_ticks = 0;
  std::int64_t unix_nanos = 0;  // at `from_ticks`
  std::uint64_t nanos_per_tick_q32 = 0;  // nanoseconds per tick, times 2^32

  // The wall time at `ticks`, none outside the fit's range.
  [[nodiscard]] std::optional<std::int64_t> unix_nanos_at(std::uint64_t ticks) const noexcept {
    if (ticks - from_ticks >= until_ticks - from_ticks) return std::nullopt;  // also below `from_ticks`
    const auto elapsed = static_cast<unsigned __int128>(ticks - from_ticks) * nanos_per_tick_q32;
    return unix_nanos + static_cast<std::int64_t>(elapsed >> 32);
  }
};

// How long a fit serves, and the least steady time between the two samples of the first one.
inline constexpr std::int64_t kFitSpan = 100'000'000;
inline constexpr std::int64_t kBaseline = 10'000'000;
// The widest counter bracket around a sample's two clock reads that gives a fit, in nanoseconds.
inline constexpr std::int64_t kWidestBracket = 2'000;
// The furthest a stamp lies from the wall clock's own reading, in nanoseconds.
inline constexpr std::int64_t kPrecision = 100'000;

// Fits the counter to the clocks from a sequence of samples.
class TickCalibration {
 public:
  // A fit from the earlier sample kept and `sample`, when their steady times lie at least
  // `kBaseline` apart and give a rate between 0.05 and 20 nanoseconds a tick (counters run between
  // 50 MHz and 20 GHz): `sample` is kept as the next earlier one. None when they lie closer (the
  // earlier sample stays, so the baseline grows), when `sample`'s bracket is wider than
  // `kWidestBracket` (it is dropped), or the rate is implausible (the counter or the steady clock
  // went back, or jumped: `sample` starts afresh). A fit starts at the last fit's reading where
  // that leads (`lead`) and runs slower by the lead over its span.
  [[nodiscard]] std::optional<TickFit> offer(const ClockSample& sample) noexcept;
  // How far the last fit, read on past its span, is ahead of `sample`'s wall time at its counter:
  // 0 when it is behind, or ahead by `kPrecision` or more (the wall clock stepped back).
  [[nodiscard]] std::int64_t lead(const ClockSample& sample) const noexcept;

 private:
  std::optional<ClockSample> earlier_;
  std::optional<TickFit> last_;
};

// Where the clock's readings come from: the real clocks, or a test's.
struct ClockSources {
  // The counter, or null where there is none to trust (then every read is `sample`'s wall time).
  std::uint64_t (*ticks)() = nullptr;
  ClockSample (*sample)() = nullptr;
};

// The real clocks: the counter only on x86-64 with an invariant counter.
[[nodiscard]] ClockSources system_clock_sources() noexcept;

// The time-stamp counter: the real clocks' `ticks` on x86-64.
[[nodiscard]] std::uint64_t time_stamp_counter() noexcept;

// The wall clock in nanoseconds since the epoch, safe to read from any thread.
class EventClock {
 public:
  explicit EventClock(ClockSources sources) noexcept : sources_(sources) {}
  EventClock(const EventClock&) = delete;
  EventClock& operator=(const EventClock&) = delete;

  [[nodiscard]] std::int64_t unix_nanos() noexcept {
    if (sources_.ticks != nullptr) [[likely]] {
      if (const auto fitted = fitted_at(ticks())) [[likely]] return *fitted;
    }
    return refit();
  }

 private:
  // The counter, read in place where it is the time-stamp counter, without a call.
  [[nodiscard]] std::uint64_t ticks() const noexcept {
#if defined(__x86_64__)
    if (sources_.ticks == &time_stamp_counter) [[likely]] return __rdtsc();
#endif
    return sources_.ticks();
  }
  // The published fit's reading at `ticks` (a sequence lock: a fit being replaced reads as none).
  [[nodiscard]] std::optional<std::int64_t> fitted_at(std::uint64_t ticks) const noexcept {
    const std::uint32_t before = sequence_.load(std::memory_order_acquire);
    if ((before & 1u) != 0) return std::nullopt;
    const TickFit fit{from_.load(std::memory_order_relaxed), until_.load(std::memory_order_relaxed),
                      unix_.load(std::memory_order_relaxed), rate_.load(std::memory_order_relaxed)};
    std::atomic_thread_fence(std::memory_order_acquire);
    if (sequence_.load(std::memory_order_relaxed) != before) return std::nullopt;
    return fit.unix_nanos_at(ticks);
  }
  // Samples the clocks, publishes a new fit when one results, and returns the sample's wall time.
  [[gnu::noinline]] std::int64_t refit() noexcept;

  ClockSources sources_;
  std::atomic<bool> refitting_{false};
  TickCalibration calibration_;  // under `refitting_`
  std::atomic<std::uint32_t> sequence_{0};
  std::atomic<std::uint64_t> from_{0};
  std::atomic<std::uint64_t> until_{0};  // from == until: no fit yet
  std::atomic<std::int64_t> unix_{0};
  std::atomic<std::uint64_t> rate_{0};
};

}  // namespace vey_common::logging
