#include <gtest/gtest.h>

#include <time.h>

#include <cmath>

#include "vey-common/src/logging/event_clock.hpp"

namespace vey_common::logging {
namespace {

// A counter of 2 095 990 000 ticks a second (this machine's), which no whole number of ticks a
// nanosecond gives: the fit's rate is a fraction, as on real counters.
constexpr double kTicksPerNano = 2.09599;
constexpr std::int64_t kEpochOffset = 1'765'000'000'000'000'000;  // the wall clock at steady 0

// How far a reading may lie from the world's wall clock: the counter's ticks are whole, so a rate
// fitted over 10 ms is off by up to a tick in 2·10^7, some nanoseconds over a span.
constexpr double kRounding = 5.0;

std::uint64_t ticks_at(std::int64_t steady) {
  return static_cast<std::uint64_t>(std::llround(static_cast<double>(steady) * kTicksPerNano)) + 1'000'000;
}

ClockSample sample_at(std::int64_t steady, std::int64_t wall_step = 0) {
  return ClockSample{ticks_at(steady), steady, kEpochOffset + steady + wall_step};
}

TEST(TickCalibration, FitsTheRateOverTheBaselineAndTheOffsetAtTheLaterSample) {
  TickCalibration calibration;
  EXPECT_FALSE(calibration.offer(sample_at(5'000'000)));
  // Closer than the baseline: no fit, and the first sample stays the earlier one.
  EXPECT_FALSE(calibration.offer(sample_at(5'000'000 + kBaseline / 2)));
  const std::int64_t later = 5'000'000 + kBaseline + 3'000'000;
  const auto fit = calibration.offer(sample_at(later));
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->unix_nanos_at(ticks_at(later)), kEpochOffset + later);
  // Over the span the reading follows the wall clock to within kRounding.
  constexpr std::int64_t kAfter[] = {1, 1'000, 1'000'000, 50'000'000, kFitSpan - 1'000};
  for (const std::int64_t after : kAfter) {
    const auto reading = fit->unix_nanos_at(ticks_at(later + after));
    ASSERT_TRUE(reading) << after;
    EXPECT_NEAR(static_cast<double>(*reading - kEpochOffset), static_cast<double>(later + after), kRounding) << after;
  }
  // Outside [its sample, a span later): none, so the clock samples again.
  EXPECT_FALSE(fit->unix_nanos_at(ticks_at(later) - 1));
  EXPECT_FALSE(fit->unix_nanos_at(ticks_at(later + kFitSpan + 1'000)));
}

TEST(TickCalibration, TheNextFitSpansTheTimeSinceTheLastSampleAndFollowsAWallClockStep) {
  TickCalibration calibration;
  (void)calibration.offer(sample_at(0));
  ASSERT_TRUE(calibration.offer(sample_at(kBaseline)));
  // The wall clock was set an hour forward meanwhile; the steady clock and the counter ran on.
  constexpr std::int64_t kHour = 3'600'000'000'000;
  const std::int64_t later = kBaseline + 250'000'000;
  const auto fit = calibration.offer(sample_at(later, kHour));
  ASSERT_TRUE(fit);
  const auto reading = fit->unix_nanos_at(ticks_at(later + 40'000'000));
  ASSERT_TRUE(reading);
  EXPECT_NEAR(static_cast<double>(*reading - kEpochOffset - kHour), static_cast<double>(later + 40'000'000), kRounding);
}

TEST(TickCalibration, ACounterOrSteadyClockThatWentBackOrJumpedStartsAfresh) {
  const struct {
    const char* what;
    ClockSample odd;
  } cases[] = {
      {"counter back", ClockSample{ticks_at(0) - 5, 2 * kBaseline, kEpochOffset + 2 * kBaseline}},
      {"steady back", ClockSample{ticks_at(2 * kBaseline), -1, kEpochOffset + 2 * kBaseline}},
      {"30 ticks a nanosecond", ClockSample{ticks_at(0) + 30 * 2 * kBaseline, 2 * kBaseline, kEpochOffset}},
      {"30 nanoseconds a tick", ClockSample{ticks_at(0) + 2 * kBaseline / 30, 2 * kBaseline, kEpochOffset}},
  };
  for (const auto& c : cases) {
    TickCalibration calibration;
    (void)calibration.offer(sample_at(0));
    EXPECT_FALSE(calibration.offer(c.odd)) << c.what;
    // The odd sample is the new earlier one: a sample a baseline after it fits from it.
    const ClockSample next{c.odd.ticks + static_cast<std::uint64_t>(kBaseline * 2), c.odd.steady_nanos + kBaseline,
                           c.odd.unix_nanos + kBaseline};
    const auto fit = calibration.offer(next);
    ASSERT_TRUE(fit) << c.what;
    EXPECT_EQ(fit->nanos_per_tick_q32, std::uint64_t{1} << 31) << c.what;  // half a nanosecond a tick
  }
}

TEST(TickCalibration, ASampleCutByAPreemptionGivesNoFitAndTheEarlierOneStays) {
  TickCalibration calibration;
  (void)calibration.offer(sample_at(0));
  ClockSample cut = sample_at(2 * kBaseline);
  cut.bracket_nanos = kWidestBracket + 1;
  EXPECT_FALSE(calibration.offer(cut));
  ClockSample quick = sample_at(3 * kBaseline);
  quick.bracket_nanos = kWidestBracket;
  const auto fit = calibration.offer(quick);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->unix_nanos_at(ticks_at(3 * kBaseline)), kEpochOffset + 3 * kBaseline) << "fitted from the first sample";
}

// The clock's sources in a test: a world whose time the test moves, with a counter at
// kTicksPerNano, and a count of the samples the clock took.
struct FakeWorld {
  static inline std::int64_t steady = 0;
  static inline std::int64_t wall_step = 0;
  static inline int samples = 0;
  // Moves the steady clock on by `nanos`, the wall clock by as much and `slew` of it more.
  static void advance(std::int64_t nanos, double slew) {
    steady += nanos;
    wall_step += std::llround(static_cast<double>(nanos) * slew);
  }
  static std::uint64_t ticks() { return ticks_at(steady); }
  static ClockSample sample() {
    ++samples;
    return sample_at(steady, wall_step);
  }
};

class EventClockTest : public testing::Test {
 protected:
  void SetUp() override {
    FakeWorld::steady = 1'000;
    FakeWorld::wall_step = 0;
    FakeWorld::samples = 0;
  }
  static std::int64_t wall() { return kEpochOffset + FakeWorld::steady + FakeWorld::wall_step; }
};

TEST_F(EventClockTest, ReadsTheWallClockUntilFittedThenTheCounterUntilTheSpanEnds) {
  EventClock clock(ClockSources{&FakeWorld::ticks, &FakeWorld::sample});
  EXPECT_EQ(clock.unix_nanos(), wall());
  FakeWorld::steady += kBaseline / 2;
  EXPECT_EQ(clock.unix_nanos(), wall());
  EXPECT_EQ(FakeWorld::samples, 2);
  FakeWorld::steady += kBaseline;
  EXPECT_EQ(clock.unix_nanos(), wall());  // the sample that gave the fit
  EXPECT_EQ(FakeWorld::samples, 3);
  for (int step = 0; step < 99; ++step) {
    FakeWorld::steady += kFitSpan / 100;
    EXPECT_NEAR(static_cast<double>(clock.unix_nanos()), static_cast<double>(wall()), kRounding) << step;
  }
  EXPECT_EQ(FakeWorld::samples, 3);
  // Past the span, with the wall clock set back a minute meanwhile: the clock samples again, and
  // from there on reads the stepped wall clock.
  FakeWorld::steady += kFitSpan / 50;
  FakeWorld::wall_step = -60'000'000'000;
  EXPECT_EQ(clock.unix_nanos(), wall());
  EXPECT_EQ(FakeWorld::samples, 4);
  FakeWorld::steady += kFitSpan / 2;
  EXPECT_NEAR(static_cast<double>(clock.unix_nanos()), static_cast<double>(wall()), kRounding);
  EXPECT_EQ(FakeWorld::samples, 4);
}

// The wall clock slews one way for a span and the other way for the next (500 ppm between them,
// the kernel's widest swing), so each fit, which follows the steady clock's rate, ends ahead of
// or behind the wall clock: every stamp is at or after the one before it, and each lies within the
// stated precision of the wall clock it was read beside.
TEST_F(EventClockTest, StampsNeverGoBackAcrossFitsAndStayWithinThePrecisionOfTheWallClock) {
  EventClock clock(ClockSources{&FakeWorld::ticks, &FakeWorld::sample});
  // Reads 10 µs apart, closer than a fit's error at its span's end: a step back would show.
  constexpr int kStepsASpan = 10'000;
  std::int64_t last = clock.unix_nanos();
  int back = 0;
  int far = 0;
  int ahead_of_the_wall = 0;
  for (int step = 1; step <= 10 * kStepsASpan; ++step) {
    const double slew = (step / kStepsASpan) % 2 == 0 ? 250e-6 : -250e-6;
    FakeWorld::advance(kFitSpan / kStepsASpan, slew);
    const std::int64_t stamp = clock.unix_nanos();
    if (stamp < last) ++back;
    if (std::abs(stamp - wall()) > kPrecision) ++far;
    if (stamp > wall()) ++ahead_of_the_wall;
    last = stamp;
  }
  EXPECT_EQ(back, 0) << "stamps that went back";
  EXPECT_EQ(far, 0) << "stamps further than the precision from the wall clock";
  EXPECT_GT(ahead_of_the_wall, kStepsASpan) << "fits ran ahead of a slowed wall clock, so the case came up";
}

// The system's clocks: each stamp read between two reads of the wall clock lies between them to
// within the precision, and no stamp goes back; a preempted read only widens its pair.
TEST(EventClock, TheSystemsStampsLieBetweenTheWallClockReadsAroundThemAndNeverGoBack) {
  EventClock clock(system_clock_sources());
  const auto wall_now = [] {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  };
  const auto steady_now = [] {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  };
  std::int64_t last = 0;
  // Three spans and the baseline: the first fit and two refits.
  const std::int64_t until = steady_now() + kBaseline + 3 * kFitSpan;
  for (int n = 0; steady_now() < until; ++n) {
    const std::int64_t before = wall_now();
    const std::int64_t stamp = clock.unix_nanos();
    const std::int64_t after = wall_now();
    ASSERT_GE(stamp, before - kPrecision) << n;
    ASSERT_LE(stamp, after + kPrecision) << n;
    ASSERT_GE(stamp, last) << n;
    last = stamp;
  }
}

TEST_F(EventClockTest, WithoutACounterEveryReadIsTheWallClock) {
  EventClock clock(ClockSources{nullptr, &FakeWorld::sample});
  for (int step = 0; step < 5; ++step) {
    FakeWorld::steady += kBaseline;
    EXPECT_EQ(clock.unix_nanos(), wall());
  }
  EXPECT_EQ(FakeWorld::samples, 5);
}

}  // namespace
}  // namespace vey_common::logging
