#pragma once
// The calling thread's own CPU time, for the spans of the window app's handlers.
//
//   const CpuReading before = thread_cpu_now();
//   …
//   span.record("cpu_us"_f = cpu_micros(before, thread_cpu_now()));
#include <cstdint>

namespace vey_client::inner_app {

struct CpuReading {
  std::int64_t seconds = 0;
  std::int64_t nanos = 0;  // 0 to 999 999 999
};

// The calling thread's CPU-time clock; a reading that fails is zero.
[[nodiscard]] CpuReading thread_cpu_now() noexcept;

// The CPU time between two readings in whole microseconds: 0 when `after` is earlier than
// `before`, the largest value when the count does not fit.
[[nodiscard]] std::uint64_t cpu_micros(CpuReading before, CpuReading after) noexcept;

}  // namespace vey_client::inner_app
