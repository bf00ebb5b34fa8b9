/*
 * Reads the calling thread's CPU clock and turns two readings into whole microseconds. Both
 * readings must come from the same thread, since each thread has its own clock.
 */
#include "vey-client/src/inner_app/cpu_time.hpp"

#include <time.h>

#include <limits>

namespace vey_client::inner_app {

CpuReading thread_cpu_now() noexcept {
  timespec now{};
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return {};
  return {now.tv_sec, now.tv_nsec};
}

std::uint64_t cpu_micros(CpuReading before, CpuReading after) noexcept {
  constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
  if (after.seconds < before.seconds || (after.seconds == before.seconds && after.nanos < before.nanos)) return 0;
  // Borrowing a second keeps the nanoseconds part in range.
  std::uint64_t seconds = static_cast<std::uint64_t>(after.seconds) - static_cast<std::uint64_t>(before.seconds);
  std::int64_t nanos = after.nanos - before.nanos;
  // From 1 s 900,000,000 ns to 3 s 100,000,000 ns, 2 s and -800,000,000 ns become 1 s and
  // 200,000,000 ns: 1,200,000 µs. The order check above guarantees a second to borrow.
  if (nanos < 0) {
    nanos += kNanosPerSecond;
    seconds -= 1;
  }
  std::uint64_t micros = 0;
  if (__builtin_mul_overflow(seconds, std::uint64_t{1'000'000}, &micros) ||
      __builtin_add_overflow(micros, static_cast<std::uint64_t>(nanos) / 1000, &micros)) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return micros;
}

}  // namespace vey_client::inner_app
