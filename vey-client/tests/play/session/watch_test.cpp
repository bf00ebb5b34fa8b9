/*
 * Feeds NetworkWatch hand-made samples and bitrates at chosen times and checks how it judges round
 * trip, loss and bitrate. Samples go in through batch and the bitrate through set_server_bitrate;
 * step then judges them as of the time it is given, and the getters and problems are read after
 * it. Means and loss come from a window of the last five seconds, while a judgement also depends
 * on how long its condition has held, so the steps within a test must run in time order.
 */
#include "vey-client/src/play/session/watch.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "vey-client/src/play/session/session.hpp"

namespace vey_client::play::session::watch {
namespace {

using namespace std::chrono_literals;

// Test times are offsets from this fixed point, so results don't depend on the real clock or on
// how fast the tests run.
const Clock::time_point kStart = Clock::time_point{} + 1000s;

TEST(NetworkWatch, ThresholdsThemselvesAreNoProblem) {
  struct Case {
    const char* what;
    std::optional<Clock::duration> round_trip;
    std::uint64_t counter_step;  // 1 loses nothing; 10 loses 9 of 10
    std::optional<std::uint32_t> bitrate;
    Judgement round_trip_judged, loss_judged, bitrate_judged;
  };
  const std::vector<Case> cases = {
      {"exactly 100 ms", 100ms, 1, std::nullopt, Judgement::Fine, Judgement::Fine, Judgement::Fine},
      {"just over 100 ms", 100ms + 1ns, 1, std::nullopt, Judgement::Suspect, Judgement::Fine, Judgement::Fine},
      {"exactly 1,000,000 b/s", 20ms, 1, 1'000'000, Judgement::Fine, Judgement::Fine, Judgement::Fine},
      {"999,999 b/s", 20ms, 1, 999'999, Judgement::Fine, Judgement::Fine, Judgement::Suspect},
      {"no round trip measured", std::nullopt, 1, std::nullopt, Judgement::Fine, Judgement::Fine, Judgement::Fine},
      {"nine in ten lost", 20ms, 10, std::nullopt, Judgement::Fine, Judgement::Suspect, Judgement::Fine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetworkWatch watch;
    if (c.bitrate) watch.set_server_bitrate(*c.bitrate);
    std::uint64_t counter = 100;
    // The twenty samples span 950 ms, so all lie in the window at the step below. With a counter
    // step of 10 they run from 100 to 290: 20 arrived of 191 expected, about 0.9 lost.
    for (int i = 0; i < 20; ++i) {
      watch.batch(RecordBatch{{}, kStart + i * 50ms, {}, c.round_trip, counter});
      counter += c.counter_step;
    }
    watch.step(kStart + 1s);
    EXPECT_EQ(watch.round_trip().judgement, c.round_trip_judged);
    EXPECT_EQ(watch.loss().judgement, c.loss_judged);
    EXPECT_EQ(watch.bitrate().judgement, c.bitrate_judged);
    // Equal samples must average to exactly their own value, and samples without a round trip must
    // give no mean rather than zero.
    EXPECT_EQ(watch.mean_round_trip(), c.round_trip);
    // Even the Suspect rows list no problem, because a single step cannot show that the condition
    // has lasted.
    EXPECT_TRUE(watch.problems().empty());
  }
}

TEST(NetworkWatch, LossFractionOfExactlyOneTenthIsNoProblem) {
  // Counters 0..9 with one missing: 9 of 10 arrived.
  NetworkWatch watch;
  for (std::uint64_t counter : {0, 1, 2, 3, 4, 6, 7, 8, 9}) watch.batch({kStart, 20ms, counter});
  watch.step(kStart);
  // The exact comparison depends on how the fraction is computed: 1 missing / 10 expected gives
  // 0.1f, whereas 1 - 0.9f in floats lands slightly above it and would cross the threshold.
  EXPECT_EQ(watch.loss_fraction(), 0.1f);
  EXPECT_EQ(watch.loss().judgement, Judgement::Fine);
}

// Expected samples are the last counter minus the first plus one, and the loss is what is missing
// from that. For 10, 11, 13, 14 that is 5 expected, 4 arrived, 1 / 5 = 0.2.
TEST(NetworkWatch, LossFractionOfCounters) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::vector<std::uint64_t> counters;
    float fraction;
  };
  // From 0 to kMax there are 2^64 counters, one more than the type holds, so the expected count is
  // capped at kMax. As floats kMax - 2 and kMax round to the same value, so that row expects 1.0.
  const std::vector<Case> cases = {
      {{10, 11, 13, 14}, 0.2f},
      {{10, 10, 10, 10}, 0.0f},      // duplicates only: more samples than expected, never negative
      {{10, 11, 11, 11, 12}, 0.0f},  // duplicates beside a full run
      {{10, 12, 12, 12}, 0.0f},      // duplicates filling the gap they leave
      {{42}, 0.0f},                  // a single sample
      {{}, 0.0f},
      {{0, kMax}, static_cast<float>(kMax - 2) / static_cast<float>(kMax)},  // the span wraps to 0
      {{kMax - 3, kMax}, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.counters));
    NetworkWatch watch;
    for (std::uint64_t counter : c.counters) watch.batch({kStart, std::nullopt, counter});
    // Samples exactly 5 s old still count; any later and the window would be empty, giving 0 in
    // every row.
    watch.step(kStart + 5s);
    EXPECT_EQ(watch.loss_fraction(), c.fraction);
    EXPECT_GE(watch.loss_fraction(), 0.0f);
  }
}

TEST(NetworkWatch, WindowHoldsExactlyFiveSecondsAndSamplesFollowTheBatches) {
  NetworkWatch watch;
  watch.batch({kStart, 300ms, 1});
  watch.batch({kStart + 1s, 100ms, 2});
  watch.step(kStart + 5s);  // the first is exactly 5 s old: in
  EXPECT_EQ(watch.mean_round_trip(), 200ms);
  watch.step(kStart + 5s + 1ns);
  EXPECT_EQ(watch.mean_round_trip(), 100ms);
  // A batch drops from the front what is more than 5 s older than itself, exactly 5 s stays.
  watch.batch({kStart + 6s, std::nullopt, 3});
  // Counter 1 is 6 s older than the new batch and goes; counter 2 is exactly 5 s older and stays
  // beside counter 3.
  ASSERT_EQ(watch.samples().size(), 2u);
  EXPECT_EQ(watch.samples().front().counter, 2u);
}

TEST(NetworkWatch, MeanRoundTripSaturates) {
  NetworkWatch watch;
  for (int i = 0; i < 3; ++i) watch.batch({kStart, Clock::duration::max(), static_cast<std::uint64_t>(i)});
  watch.step(kStart);
  // The sum stops at the largest duration instead of overflowing, and is then divided by the three
  // samples, hence a third of the maximum.
  EXPECT_EQ(watch.mean_round_trip(), Clock::duration::max() / 3);
}

TEST(NetworkWatch, RoundTripRiseShownOnlyAfterTwoSecondsThenRecovering) {
  // The mean of the window rises with a slow datagram and falls with the fast one after it.
  struct Event {
    Clock::duration at;
    std::optional<Clock::duration> round_trip;  // a batch with it, or none
    Judgement judged;
    std::optional<Clock::duration> shown;  // the round-trip line, if any
  };
  // In the first run the mean drops before 2 s are up, so Suspect returns straight to Fine;
  // Recovering follows only Bad. Two events at one time judge first without, then with, the new
  // sample.
  const std::vector<std::pair<const char*, std::vector<Event>>> runs = {
      {"over 100 ms for 1.9 s",
       {{0ms, 150ms, Judgement::Suspect, std::nullopt},
        {1900ms, std::nullopt, Judgement::Suspect, std::nullopt},
        {1900ms, 10ms, Judgement::Fine, std::nullopt},  // mean 80 ms
        {4000ms, std::nullopt, Judgement::Fine, std::nullopt}}},
      {"over 100 ms for 2 s",
       {{0ms, 150ms, Judgement::Suspect, std::nullopt},
        {2000ms, std::nullopt, Judgement::Bad, 150ms},
        {2000ms, 10ms, Judgement::Recovering, 80ms},
        {6000ms, std::nullopt, Judgement::Recovering, 10ms},  // the slow one left the window
        {6000ms, 490ms, Judgement::Bad, 250ms},               // a rise within the 10 s: Bad at once
        {6100ms, std::nullopt, Judgement::Bad, 250ms}}},
  };
  for (const auto& [what, events] : runs) {
    SCOPED_TRACE(what);
    NetworkWatch watch;
    // Advances only with a batch, so the counters have no gaps and no loss line can join the
    // round-trip line.
    std::uint64_t counter = 0;
    for (const Event& event : events) {
      SCOPED_TRACE(::testing::PrintToString(event.at.count()));
      if (event.round_trip) watch.batch({kStart + event.at, event.round_trip, counter++});
      watch.step(kStart + event.at);
      EXPECT_EQ(watch.round_trip().judgement, event.judged);
      const auto problems = watch.problems();
      if (event.shown) {
        EXPECT_EQ(problems, std::vector<Problem>{problem::RoundTrip{*event.shown}});
      } else {
        EXPECT_TRUE(problems.empty());
      }
    }
  }
}

TEST(NetworkWatch, JudgementTable) {
  // Driven through the bitrate, whose condition switches at once.
  struct Step {
    Clock::duration at;
    bool low;
    Judgement judged;
    bool shown;
  };
  // One watch runs through all rows, so each depends on those before it. The dip to Fine at 23200
  // ms restarts the 2 s hold: the rise at 24000 ms turns Bad at 26000 ms, not at 25100 ms.
  const std::vector<Step> steps = {
      {0ms, true, Judgement::Suspect, false},
      {1999ms, true, Judgement::Suspect, false},  // held 1 s
      {2000ms, true, Judgement::Bad, true},        // held 2 s
      {2500ms, false, Judgement::Recovering, true},
      {12499ms, false, Judgement::Recovering, true},  // held 9 s
      {12500ms, true, Judgement::Bad, true},          // a rise within the 10 s: Bad at once
      {13000ms, false, Judgement::Recovering, true},
      {23000ms, false, Judgement::Fine, false},  // held 10 s
      {23100ms, true, Judgement::Suspect, false},
      {23200ms, false, Judgement::Fine, false},
      {24000ms, true, Judgement::Suspect, false},  // since starts over
      {25999ms, true, Judgement::Suspect, false},
      {26000ms, true, Judgement::Bad, true},
  };
  NetworkWatch watch;
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::PrintToString(step.at.count()));
    watch.set_server_bitrate(step.low ? 999'999 : 1'000'000);
    watch.step(kStart + step.at);
    EXPECT_EQ(watch.bitrate().judgement, step.judged);
    const auto problems = watch.problems();
    EXPECT_EQ(problems.size(), step.shown ? 1u : 0u);
    if (step.shown && !problems.empty()) {
      // While recovering, the line carries the current bitrate, not the low one that raised it.
      EXPECT_EQ(problems.front(), Problem{problem::Bitrate{step.low ? 999'999u : 1'000'000u}});
    }
  }
}

TEST(NetworkWatch, ProblemsInTheirOrderWithTheLastFigures) {
  NetworkWatch watch;
  watch.set_server_bitrate(500);
  for (std::uint64_t counter : {10, 11, 13, 14}) watch.batch({kStart, 250ms, counter});
  watch.step(kStart);
  // The first step makes all three Suspect and this one, 2 s later, makes them Bad. The samples
  // are still in the window, so the figures stand without new batches.
  watch.step(kStart + 2s);
  const std::vector<Problem> expected = {problem::RoundTrip{250ms}, problem::Loss{0.2f}, problem::Bitrate{500}};
  EXPECT_EQ(watch.problems(), expected);
}

TEST(NetworkWatch, KeptMatchWithNoNewBatchesFallsBackToFine) {
  NetworkWatch watch;
  watch.batch({kStart, 300ms, 1});
  // Counters 1 and 5 leave 2 of 5 arrived, a loss of 0.6.
  watch.batch({kStart, 300ms, 5});
  watch.step(kStart);
  watch.step(kStart + 2s);
  ASSERT_EQ(watch.round_trip().judgement, Judgement::Bad);
  ASSERT_EQ(watch.loss().judgement, Judgement::Bad);
  // No batches after a loss: the window empties at 5 s, then 10 s of recovery.
  watch.step(kStart + 5s + 1ns);
  EXPECT_EQ(watch.mean_round_trip(), std::nullopt);
  EXPECT_EQ(watch.loss_fraction(), 0.0f);
  EXPECT_EQ(watch.round_trip().judgement, Judgement::Recovering);
  EXPECT_EQ(watch.problems(), std::vector<Problem>{problem::Loss{0.0f}});  // no mean, no round-trip line
  // Recovery began at the previous step, so this is exactly its tenth second, the first moment
  // Fine is allowed.
  watch.step(kStart + 15s + 1ns);
  EXPECT_EQ(watch.round_trip().judgement, Judgement::Fine);
  EXPECT_EQ(watch.loss().judgement, Judgement::Fine);
  EXPECT_TRUE(watch.problems().empty());
}

}  // namespace
}  // namespace vey_client::play::session::watch
