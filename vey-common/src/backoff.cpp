/*
 * Draws random retry delays below a cap that doubles with each delay until it reaches the maximum.
 * A draw steps the xorshift64 state and reduces it modulo the cap plus one. A backoff made without
 * a state takes one from `random_seed`, which hashes with keys held per thread.
 */
#include "vey-common/src/backoff.hpp"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <span>

#include "vey-common/src/siphash.hpp"

namespace vey_common::backoff {
namespace {

std::uint64_t nanos_of(std::chrono::nanoseconds d) noexcept { return d.count() > 0 ? static_cast<std::uint64_t>(d.count()) : 0; }

struct ThreadKeys {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;

  ThreadKeys() {
    std::array<std::uint64_t, 2> keys{};
    auto* bytes = reinterpret_cast<unsigned char*>(keys.data());
    std::size_t filled = 0;
    while (filled < sizeof keys) {
      const ssize_t n = ::getrandom(bytes + filled, sizeof keys - filled, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;  // no random source: the keys stay partly zero, the seeds still differ per call
      }
      filled += static_cast<std::size_t>(n);
    }
    k0 = keys[0];
    k1 = keys[1];
  }
};

}  // namespace

std::uint64_t random_seed() {
  thread_local ThreadKeys keys;
  const std::uint64_t seed = siphash13(keys.k0, keys.k1, std::span<const std::uint8_t>());
  // Without this step the thread's next call would return the same seed.
  keys.k0 += 1;
  return seed;
}

Forever::Forever(std::chrono::nanoseconds initial, std::chrono::nanoseconds max)
    : Forever(initial, max, random_seed()) {}

Forever::Forever(std::chrono::nanoseconds initial, std::chrono::nanoseconds max, std::uint64_t state)
    : initial_(nanos_of(initial)), max_(nanos_of(max)), state_(state == 0 ? 1 : state) {}

Forever Forever::after(std::chrono::nanoseconds initial, std::chrono::nanoseconds max, std::uint64_t state,
                       std::uint32_t attempts) {
  // The state is taken as given, not stepped `attempts` times, so pass the one reached after those
  // draws.
  Forever backoff(initial, max, state);
  backoff.attempts_ = attempts;
  return backoff;
}

std::chrono::nanoseconds Forever::next_delay() noexcept {
  // cap = min(initial × 2^attempts, max); both fit in 63 bits, so a doubling below max cannot overflow.
  std::uint64_t cap = initial_;
  // From 500 ms with a 10 s maximum, the fifth doubling turns 8 s into 16 s, which the min below
  // cuts to 10 s.
  for (std::uint32_t i = 0; i < attempts_ && cap < max_ && cap != 0; ++i) cap *= 2;
  cap = std::min(cap, max_);
  // Stops at the largest count, since wrapping to 0 would bring back the short delays.
  if (attempts_ != std::numeric_limits<std::uint32_t>::max()) ++attempts_;
  state_ = xorshift64(state_);
  // cap < 2^63, so cap + 1 never wraps.
  return std::chrono::nanoseconds(static_cast<std::int64_t>(state_ % (cap + 1)));
}

}  // namespace vey_common::backoff
