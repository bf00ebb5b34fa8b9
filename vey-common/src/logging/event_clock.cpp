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
std::uint64_t counter() noexcept { return __rdtsc(); }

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
      best = ClockSample{before + width / 2, steady_nanos, unix_nanos};
    }
  }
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

std::optional<TickFit> TickCalibration::offer(const ClockSample& sample) noexcept {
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
  return TickFit{sample.ticks, sample.ticks + span, sample.unix_nanos, rate};
}

ClockSources system_clock_sources() noexcept {
#if defined(__x86_64__)
  if (counter_is_invariant()) return ClockSources{&counter, &bracketed_sample};
#endif
  return ClockSources{nullptr, &wall_only_sample};
}

std::int64_t EventClock::refit() noexcept {
  const ClockSample sample = sources_.sample();
  if (sources_.ticks == nullptr) return sample.unix_nanos;
  // One thread refits at a time; the others take their own sample's wall time meanwhile.
  if (refitting_.exchange(true, std::memory_order_acquire)) return sample.unix_nanos;
  if (const auto fit = calibration_.offer(sample)) {
    const std::uint32_t sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    from_.store(fit->from_ticks, std::memory_order_relaxed);
    until_.store(fit->until_ticks, std::memory_order_relaxed);
    unix_.store(fit->unix_nanos, std::memory_order_relaxed);
    rate_.store(fit->nanos_per_tick_q32, std::memory_order_relaxed);
    sequence_.store(sequence + 2, std::memory_order_release);
  }
  refitting_.store(false, std::memory_order_release);
  return sample.unix_nanos;
}

}  // namespace vey_common::logging
