/*
 * Keeps a sliding window of samples and turns it into three debounced judgements. `batch` adds a
 * sample and drops old ones; `step` recomputes the mean round trip and the loss fraction from the
 * window and feeds each condition to its `Judged`; `problems` only reads what the last step left.
 * Because hold times are checked only inside `step`, a judgement moves at most one state per call.
 */
#include "vey-client/src/play/session/watch.hpp"

#include <algorithm>
#include <limits>

#include "vey-client/src/play/session/age.hpp"
#include "vey-client/src/play/session/session.hpp"

namespace vey_client::play::session::watch {
namespace {

// Whole seconds, as the judgement table holds them: 1.999 s is still 1.
std::int64_t held_seconds(Clock::time_point since, Clock::time_point now) {
  return std::chrono::duration_cast<std::chrono::seconds>(age(since, now)).count();
}

// A sum overflows only when both parts share a sign, so the sign of `more` picks the limit.
Clock::duration saturating_add(Clock::duration sum, Clock::duration more) {
  Clock::rep total = 0;
  if (__builtin_add_overflow(sum.count(), more.count(), &total)) {
    total = more.count() > 0 ? std::numeric_limits<Clock::rep>::max() : std::numeric_limits<Clock::rep>::min();
  }
  return Clock::duration{total};
}

}  // namespace

// With the condition true from 0 s, 1.9 s is still `Suspect` and 2 s is `Bad`. In `Recovering` a
// relapse returns to `Bad` at once, and the next recovery counts its 10 s afresh.
void Judged::judge(bool holds, Clock::time_point now) {
  switch (judgement) {
    case Judgement::Fine:
      if (holds) {
        judgement = Judgement::Suspect;
        since = now;
      }
      return;
    case Judgement::Suspect:
      if (!holds) {
        judgement = Judgement::Fine;
      } else if (held_seconds(since, now) >= kShownAfterSeconds) {
        judgement = Judgement::Bad;
      }
      return;
    case Judgement::Bad:
      if (!holds) {
        judgement = Judgement::Recovering;
        since = now;
      }
      return;
    case Judgement::Recovering:
      if (holds) {
        judgement = Judgement::Bad;
      } else if (held_seconds(since, now) >= kHiddenAfterSeconds) {
        judgement = Judgement::Fine;
      }
      return;
  }
}

float loss_fraction(std::uint64_t smallest, std::uint64_t largest, std::uint64_t count) {
  // Also covers the empty window, whose start values (maximum and 0) would wrap to a span of 2 and
  // report total loss.
  if (count < 2) return 0.0f;
  std::uint64_t expected = largest - smallest + 1;
  // Counters spanning the whole 64-bit range: the span no longer fits, so it is taken as the largest.
  if (expected == 0) expected = std::numeric_limits<std::uint64_t>::max();
  // Counters 10 to 19 with 8 samples: 10 expected, 2 lost, so 0.2. Duplicates can push the count
  // past the span.
  const std::uint64_t lost = count >= expected ? 0 : expected - count;
  return static_cast<float>(lost) / static_cast<float>(expected);
}

void NetworkWatch::batch(const RecordBatch& batch) {
  this->batch(Sample{batch.arrival, batch.round_trip, batch.counter});
}

void NetworkWatch::batch(Sample sample) {
  while (!samples_.empty() && age(samples_.front().arrival, sample.arrival) > kWindow) samples_.pop_front();
  samples_.push_back(sample);
}

void NetworkWatch::step(Clock::time_point now) {
  Clock::duration round_trips{};
  std::uint32_t measured = 0;
  std::uint64_t count = 0;
  std::uint64_t smallest = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t largest = 0;
  for (const Sample& sample : samples_) {
    // Only `batch` trims the deque, so without new batches old samples must be skipped here.
    if (age(sample.arrival, now) > kWindow) continue;
    if (sample.round_trip) {
      round_trips = saturating_add(round_trips, *sample.round_trip);
      if (measured < std::numeric_limits<std::uint32_t>::max()) ++measured;
    }
    ++count;
    smallest = std::min(smallest, sample.counter);
    largest = std::max(largest, sample.counter);
  }
  mean_round_trip_ = measured == 0 ? std::nullopt : std::optional(round_trips / measured);
  loss_fraction_ = watch::loss_fraction(smallest, largest, count);
  bitrate_figure_ = server_bitrate_;

  round_trip_.judge(mean_round_trip_ && *mean_round_trip_ > kSlowRoundTrip, now);
  loss_.judge(loss_fraction_ > kLossyFraction, now);
  bitrate_.judge(server_bitrate_ && *server_bitrate_ < kLowBitrate, now);
}

std::vector<Problem> NetworkWatch::problems() const {
  std::vector<Problem> problems;
  // While `Recovering` the window may hold no round trip, and then the line is left out.
  if (round_trip_.shown() && mean_round_trip_) problems.emplace_back(problem::RoundTrip{*mean_round_trip_});
  if (loss_.shown()) problems.emplace_back(problem::Loss{loss_fraction_});
  if (bitrate_.shown() && bitrate_figure_) problems.emplace_back(problem::Bitrate{*bitrate_figure_});
  return problems;
}

}  // namespace vey_client::play::session::watch
