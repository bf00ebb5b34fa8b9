#include "vey-client/src/play/session/clock.hpp"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "vey-client/src/play/session/session.hpp"

namespace vey_client::play::session::clock {
namespace {

using namespace std::chrono_literals;
using vey_render::view::RenderTime;

const Clock::time_point kStart = Clock::time_point{} + 1000s;
constexpr Tick kMaxTick = std::numeric_limits<Tick>::max();

RecordBatch batch_of(Clock::time_point arrival, std::vector<std::pair<Tick, vey_protocol::StreamRecord>> records) {
  return RecordBatch{std::move(records), arrival, {}, std::nullopt, 0};
}
vey_protocol::StreamRecord plain() { return vey_protocol::PlayerLeft{*vey_protocol::PlayerId::make(1)}; }
vey_protocol::StreamRecord rate(std::uint16_t value) { return vey_protocol::ClockRate{value}; }

double ticks_of(RenderTime time) { return static_cast<double>(time.tick) + time.fraction; }

TEST(RenderClock, FollowsTheWallClockAtFullRate) {
  RenderClock clock(100, kStart);
  EXPECT_EQ(clock.at(kStart), (RenderTime{100, 0.0f}));
  EXPECT_EQ(clock.at(kStart + 500ms), (RenderTime{110, 0.0f}));
  EXPECT_EQ(clock.at(kStart + 525ms), (RenderTime{110, 0.5f}));
}

TEST(RenderClock, JumpsAboveTwentyTicksBehindAndSlewsBelow) {
  struct Case {
    Tick ahead;           // how far the batch's tick runs ahead of the clock
    Clock::duration wait;  // wall time to the reading
    double expected;
  };
  const std::vector<Case> cases = {
      {25, 100ms, 100 + 25 + 2},          // jumps to the estimate (25 ahead, plus 2 ticks since)
      {21, 0ms, 121},                     // just over 20: a jump even with no time elapsed
      {20, 100ms, 100 + 2 + 0.05 * 2},    // exactly 20 behind: slews
      {15, 100ms, 100 + 2 + 0.05 * 2},    // gains 5 % of the 2 elapsed ticks
      {15, 1000ms, 100 + 20 + 0.05 * 20},
      {0, 1000ms, 120},                   // on time: neither gains nor slows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.ahead) + " ahead after " + ::testing::PrintToString(c.wait.count()));
    RenderClock clock(100, kStart);
    clock.upkeep(batch_of(kStart, {{100 + c.ahead, plain()}}));
    EXPECT_NEAR(ticks_of(clock.at(kStart + c.wait)), c.expected, 1e-5);  // a float's fraction
  }
}

TEST(RenderClock, SlowsByAtMostFivePercentWhenAheadAndWithNoSamples) {
  RenderClock clock(100, kStart);
  clock.upkeep(batch_of(kStart, {{90, rate(32767)}}));  // the only sample is 10 ticks behind, at half speed
  EXPECT_NEAR(ticks_of(clock.at(kStart + 1s)), 100 + 20 * 0.5 - 0.05 * 20 * 0.5, 1e-5);
}

TEST(RenderClock, ClockRateSetsTheSpeedAndTheLastOfABatchWins) {
  RenderClock clock(100, kStart);
  clock.upkeep(batch_of(kStart, {{100, rate(1000)}, {100, plain()}, {100, rate(32767)}}));
  EXPECT_EQ(clock.rate(), 32767);
  ASSERT_EQ(clock.samples().size(), 1u);
  EXPECT_EQ(clock.samples().front().tick, 100u);
  EXPECT_EQ(clock.at(kStart + 1s), (RenderTime{110, 0.0f}));  // half speed: 10 ticks a second
  EXPECT_EQ(clock.at(kStart + 2s), (RenderTime{120, 0.0f}));
}

TEST(RenderClock, KeepsTwoSecondsOfSamplesAndSkipsEmptyBatches) {
  RenderClock clock(100, kStart);
  clock.upkeep(batch_of(kStart + 1s, {{120, plain()}, {125, plain()}, {119, plain()}}));
  clock.upkeep(batch_of(kStart + 2s, {}));
  ASSERT_EQ(clock.samples().size(), 2u);
  EXPECT_EQ(clock.samples().back().tick, 125u);
  clock.upkeep(batch_of(kStart + 2s, {{140, plain()}}));  // the welcome's sample is exactly 2 s old: kept
  EXPECT_EQ(clock.samples().size(), 3u);
  clock.upkeep(batch_of(kStart + 2s + 1ns, {{140, plain()}}));
  EXPECT_EQ(clock.samples().size(), 3u);
  EXPECT_EQ(clock.samples().front().tick, 125u);
}

TEST(RenderClock, SameNowGivesTheSameTimeAndTimeNeverGoesBack) {
  std::mt19937_64 random(7);
  RenderClock clock(1000, kStart);
  Clock::time_point now = kStart;
  RenderTime last = clock.at(now);
  Tick server = 1000;
  for (int i = 0; i < 5000; ++i) {
    now += std::chrono::milliseconds(static_cast<int>(random() % 80)) - 20ms;  // sometimes earlier than before
    if (random() % 3 == 0) {
      server += random() % 4;
      const Tick sent = server - std::min<Tick>(server, random() % 30);  // late and out of order
      clock.upkeep(batch_of(now, {{sent, random() % 50 == 0 ? rate(random() % 65536) : plain()}}));
    }
    const RenderTime time = clock.at(now);
    EXPECT_EQ(clock.at(now), time);
    EXPECT_TRUE(time.tick > last.tick || (time.tick == last.tick && time.fraction >= last.fraction)) << i;
    EXPECT_GE(time.fraction, 0.0f);
    EXPECT_LT(time.fraction, 1.0f);
    last = time;
  }
}

TEST(RenderClock, TimeOfTickCounts) {
  struct Case {
    double ticks;
    RenderTime expected;
  };
  const std::vector<Case> cases = {
      {12.5, {12, 0.5f}},
      // 0.99999997…: from here up the fraction would round to 1 as a float, so it is the next tick.
      {12.0 + (1.0 - 0x1p-25), {13, 0.0f}},
      {12.0 + (1.0 - 0x1p-25 - 0x1p-45), {12, 1.0f - 0x1p-24f}},
      {12.0 + 0.9999999, {12, static_cast<float>(0.9999999)}},
      {0x1p64, {kMaxTick, 0.0f}},  // beyond the last tick: the largest time, never none
      {0x1p70, {kMaxTick, 0.0f}},
      {std::numeric_limits<double>::infinity(), {kMaxTick, 0.0f}},
      {0x1p64 - 2048, {kMaxTick - 2047, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.ticks));
    EXPECT_EQ(render_time(c.ticks), c.expected);
  }
}

TEST(RenderClock, TicksNearTheTopGiveTheLargestTime) {
  RenderClock clock(kMaxTick - 10, kStart);
  EXPECT_EQ(clock.at(kStart), (RenderTime{kMaxTick, 0.0f}));  // 2^64 − 11 is 2^64 as a double
  clock.upkeep(batch_of(kStart + 1s, {{kMaxTick, plain()}}));
  EXPECT_EQ(clock.at(kStart + 10s), (RenderTime{kMaxTick, 0.0f}));
}

}  // namespace
}  // namespace vey_client::play::session::clock
