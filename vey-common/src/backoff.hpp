// The endless retry backoff with full jitter, and fresh random seeds.
//
//     backoff::Forever retry(500ms, 10s);
//     for (;;) {
//       if (try_join()) break;
//       sleep_for(retry.next_delay());   // drawn from [0, min(0.5 s × 2^k, 10 s)]
//     }
//
// Durations are nanosecond counts; a negative initial or largest cap counts as zero.
#pragma once

#include <chrono>
#include <cstdint>

namespace vey_common::backoff {

// One xorshift64 step (13, 7, 17), with 0 replaced by 1.
[[nodiscard]] constexpr std::uint64_t xorshift64(std::uint64_t state) noexcept {
  std::uint64_t x = state;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return x == 0 ? 1 : x;
}

// A fresh 64-bit seed: SipHash-1-3 over nothing, keyed with this thread's two keys from the
// operating system's random source; each call moves the first key on by one. It may be 0.
[[nodiscard]] std::uint64_t random_seed();

class Forever {
 public:
  // The k-th delay (k from 0) is drawn from [0, min(initial × 2^k, max)] at nanosecond resolution.
  // The random state comes from `random_seed` (0 replaced by 1).
  Forever(std::chrono::nanoseconds initial, std::chrono::nanoseconds max);
  // The same with the owner's random state; a state of 0 is replaced by 1.
  Forever(std::chrono::nanoseconds initial, std::chrono::nanoseconds max, std::uint64_t state);

  // The next delay; there is no end.
  [[nodiscard]] std::chrono::nanoseconds next_delay() noexcept;

  [[nodiscard]] std::uint32_t attempts() const noexcept { return attempts_; }
  [[nodiscard]] std::uint64_t state() const noexcept { return state_; }

  // A backoff that has already handed out `attempts` delays, as after that many calls.
  [[nodiscard]] static Forever after(std::chrono::nanoseconds initial, std::chrono::nanoseconds max,
                                     std::uint64_t state, std::uint32_t attempts);

 private:
  std::uint64_t initial_;  // nanoseconds
  std::uint64_t max_;      // nanoseconds
  std::uint64_t state_;    // never 0
  std::uint32_t attempts_ = 0;
};

}  // namespace vey_common::backoff
