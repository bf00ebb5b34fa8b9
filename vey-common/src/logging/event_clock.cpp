#include "vey-common/src/logging/event_clock.hpp"

#include <time.h>

#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace vey_common::logging {
namespace {

std::int64_t nanos_of(clockid_t clock) noexcept {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

#if defined(__x86_64__)
// The counter read on both sides of the clocks, three times; the tightest bracket's middle stands
// for the moment they were read, so a sample cut by a preemption is not the one kept.
ClockSample bracketed_sample() noexcept {
  ClockSample best;
  std::uint64_t best_width = ~std::uint64_t{0};
  for (int i = 0; i < 3; ++i) {
    const std::uint64_t before = __rdtsc();
    const std::int64_t unix_nanos = nanos_of(CLOCK_REALTIME);
    const std::int64_t steady_nanos = nanos_of(CLOCK_MONOTONIC);
    const std::uint64_t width = __rdtsc() - before;
    if (width < best_width) {
      best_width = width;
      best = ClockSample{before + width / 2, steady_nanos, unix_nanos, 0};
    }
  }
  // The bracket in nanoseconds, at the rate the counter ran over the reads (an estimate is enough:
  // it only tells a preempted sample from a quick one).
  const std::int64_t steady_after = nanos_of(CLOCK_MONOTONIC);
  const std::uint64_t ticks_after = __rdtsc();
  const double nanos_per_tick = static_cast<double>(steady_after - best.steady_nanos + 1) /
                                static_cast<double>(ticks_after - best.ticks + 1);
  best.bracket_nanos = static_cast<std::int64_t>(static_cast<double>(best_width) * nanos_per_tick) + 1;
  return best;
}

// An invariant counter runs at one rate in every power state and on every core.
bool counter_is_invariant() noexcept {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0x80000000u, &a, &b, &c, &d) == 0 || a < 0x80000007u) return false;
  __get_cpuid(0x80000007u, &a, &b, &c, &d);
  return (d & (1u << 8)) != 0;
}
#endif

ClockSample wall_only_sample() noexcept { return ClockSample{0, 0, nanos_of(CLOCK_REALTIME)}; }

}  // namespace

std::uint64_t time_stamp_counter() noexcept {
#if defined(__x86_64__)
  return __rdtsc();
#else
  return 0;
#endif
}

std::int64_t TickCalibration::lead(const ClockSample& sample) const noexcept {
  if (!last_ || sample.ticks <= last_->from_ticks) return 0;
  TickFit extended = *last_;
  extended.until_ticks = ~std::uint64_t{0};
  const auto reached = extended.unix_nanos_at(sample.ticks);
  if (!reached || *reached <= sample.unix_nanos || *reached - sample.unix_nanos >= kPrecision) return 0;
  return *reached - sample.unix_nanos;
}

std::optional<TickFit> TickCalibration::offer(const ClockSample& sample) noexcept {
  if (sample.bracket_nanos > kWidestBracket) return std::nullopt;
  if (!earlier_) {
    earlier_ = sample;
    return std::nullopt;
  }
  const ClockSample earlier = *earlier_;
  const std::int64_t steady = sample.steady_nanos - earlier.steady_nanos;
  const std::uint64_t ticks = sample.ticks - earlier.ticks;
  // Both went forward (a counter that went back wraps to a huge count), at 0.05–20 ns a tick.
  const bool plausible = steady > 0 && sample.ticks > earlier.ticks &&
                         static_cast<unsigned __int128>(ticks) < static_cast<unsigned __int128>(steady) * 20 &&
                         static_cast<unsigned __int128>(steady) < static_cast<unsigned __int128>(ticks) * 20;
  if (!plausible) {
    earlier_ = sample;
    return std::nullopt;
  }
  if (steady < kBaseline) return std::nullopt;
  earlier_ = sample;
  const auto rate = static_cast<std::uint64_t>((static_cast<unsigned __int128>(steady) << 32) / ticks);
  // The span in ticks at the fitted rate: kFitSpan · 2^32 / rate.
  const auto span = static_cast<std::uint64_t>((static_cast<unsigned __int128>(kFitSpan) << 32) / rate);
  // Starting where the last fit reads, a fit runs slower by its lead over the span, so that it
  // meets the wall clock where an unled fit would be at the span's end.
  const std::int64_t ahead = lead(sample);
  const auto led = static_cast<std::uint64_t>(static_cast<unsigned __int128>(rate) *
                                              static_cast<std::uint64_t>(kFitSpan - ahead) / kFitSpan);
  const TickFit fit{sample.ticks, sample.ticks + span, sample.unix_nanos + ahead, led};
  last_ = fit;
  return fit;
}

ClockSources system_clock_sources() noexcept {
#if defined(__x86_64__)
  if (counter_is_invariant()) return ClockSources{&time_stamp_counter, &bracketed_sample};
#endif
  return ClockSources{nullptr, &wall_only_sample};
}

std::int64_t EventClock::refit() noexcept {
  const ClockSample sample = sources_.sample();
  if (sources_.ticks == nullptr) return sample.unix_nanos;
  // One thread refits at a time; the others take their own sample's wall time meanwhile.
  if (refitting_.exchange(true, std::memory_order_acquire)) return sample.unix_nanos;
  std::int64_t stamp = 0;
  if (const auto fit = calibration_.offer(sample)) {
    stamp = fit->unix_nanos;
    const std::uint32_t sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    from_.store(fit->from_ticks, std::memory_order_relaxed);
    until_.store(fit->until_ticks, std::memory_order_relaxed);
    unix_.store(fit->unix_nanos, std::memory_order_relaxed);
    rate_.store(fit->nanos_per_tick_q32, std::memory_order_relaxed);
    sequence_.store(sequence + 2, std::memory_order_release);
  } else {
    stamp = sample.unix_nanos + calibration_.lead(sample);
  }
  refitting_.store(false, std::memory_order_release);
  return stamp;
}

}  // namespace vey_common::logging
