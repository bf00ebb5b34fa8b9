#include <chrono>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vey-common/src/backoff.hpp"

namespace vey_common::backoff {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

TEST(Forever, EachDelayLiesWithinItsAttemptsCap) {
  struct Case {
    nanoseconds initial;
    nanoseconds max;
    std::vector<nanoseconds> caps;  // the cap of calls 0, 1, 2, …; the last one repeats
  };
  const std::vector<Case> cases = {
      {500ms, 10s, {500ms, 1s, 2s, 4s, 8s, 10s}},
      {250ms, 5s, {250ms, 500ms, 1s, 2s, 4s, 5s}},
      {20s, 10s, {10s}},
      {0s, 10s, {0s}},
      {-1s, 10s, {0s}},
      {3ns, 3ns, {3ns}},
  };
  for (const Case& c : cases) {
    for (std::uint64_t seed : {1ull, 0x9e3779b97f4a7c15ull, ~0ull}) {
      Forever backoff(c.initial, c.max, seed);
      nanoseconds largest{0};
      for (std::size_t k = 0; k < 200; ++k) {
        const nanoseconds cap = c.caps[std::min(k, c.caps.size() - 1)];
        const nanoseconds delay = backoff.next_delay();
        EXPECT_GE(delay, 0ns);
        EXPECT_LE(delay, cap) << "call " << k;
        largest = std::max(largest, delay);
      }
      // Full jitter: the draws spread over the range rather than sit at its bottom.
      if (c.caps.back() > 1s) {
        EXPECT_GT(largest, c.caps.back() / 2);
      }
      EXPECT_EQ(backoff.attempts(), 200u);
    }
  }
}

// Marsaglia's xorshift64 with shifts 13, 7 and 17, by hand from 1: 0x2001, 0x2041, 0x40822041.
TEST(Forever, DelaysAreXorshift64StepsModuloTheSpan) {
  EXPECT_EQ(xorshift64(1), 0x40822041u);
  EXPECT_EQ(xorshift64(0x40822041), 0x100041060c011441u);
  Forever backoff(1s, 1s, 1);
  EXPECT_EQ(backoff.next_delay(), nanoseconds(0x40822041ull % 1000000001ull));
  EXPECT_EQ(backoff.state(), 0x40822041u);
  EXPECT_EQ(backoff.next_delay(), nanoseconds(0x100041060c011441ull % 1000000001ull));
  EXPECT_EQ(Forever(1s, 1s, 0).state(), 1u);
}

TEST(Forever, AttemptsSaturateAndTheCapStaysAtMax) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  Forever backoff = Forever::after(1ns, 7s, 12345, kMax - 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_LE(backoff.next_delay(), 7s);
    EXPECT_EQ(backoff.attempts(), kMax);
  }
  // With a cap of max the draw is state mod (max + 1), which shows the cap is exactly max.
  Forever at_max = Forever::after(1ns, 7s, 1, kMax);
  EXPECT_EQ(at_max.next_delay(), nanoseconds(0x40822041ull % 7000000001ull));
  // The largest duration: the doubling stops at max instead of overflowing.
  Forever huge = Forever::after(nanoseconds::max(), nanoseconds::max(), 1, kMax);
  EXPECT_EQ(huge.next_delay(), nanoseconds(0x40822041));
}

TEST(RandomSeed, SeedsDifferWithinAndAcrossThreads) {
  std::set<std::uint64_t> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(random_seed());
  std::vector<std::uint64_t> other(1000);
  std::thread([&] {
    for (auto& s : other) s = random_seed();
  }).join();
  seen.insert(other.begin(), other.end());
  EXPECT_EQ(seen.size(), 2000u);
  // Two backoffs made one after the other draw different delays.
  Forever a(1s, 1s), b(1s, 1s);
  EXPECT_NE(a.state(), b.state());
}

}  // namespace
}  // namespace vey_common::backoff
