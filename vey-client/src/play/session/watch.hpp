#pragma once
// The network watch: judges the link of the shown match from its record batches, and tells the
// player about a slow round trip, lost datagrams or a low bitrate that the spoke announces. A
// problem is shown only after it has lasted 2 s and stays shown until it has been gone for 10 s,
// so that a single late datagram never flashes a warning. Main thread only.
//
//   NetworkWatch watch;                              // at the welcome
//   watch.set_server_bitrate(bitrate.bits);          // each Bitrate record of a batch, in order
//   watch.batch(batch);                              // then the batch itself
//   watch.step(now);                                 // every step while the match is shown
//   for (const Problem& problem : watch.problems()) …
//
// Time is always passed in; the watch never reads a clock. A shown match that gets no more batches
// (it stays on screen during a rejoin) keeps being stepped: its window empties and every judgement
// falls back to `Fine`.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <variant>
#include <vector>

namespace vey_client::play::session {
struct RecordBatch;
}

namespace vey_client::play::session::watch {

using Clock = std::chrono::steady_clock;

inline constexpr Clock::duration kWindow = std::chrono::seconds{5};
inline constexpr Clock::duration kSlowRoundTrip = std::chrono::milliseconds{100};
inline constexpr float kLossyFraction = 0.1f;
inline constexpr std::uint32_t kLowBitrate = 1'000'000;
// Whole seconds a condition must last to be shown, and must be gone to be hidden again.
inline constexpr std::int64_t kShownAfterSeconds = 2;
inline constexpr std::int64_t kHiddenAfterSeconds = 10;

enum class Judgement : std::uint8_t {
  Fine,        // no problem
  Suspect,     // a problem for less than 2 s: not shown yet
  Bad,         // a problem for 2 s or more: shown
  Recovering,  // good again for less than 10 s: still shown
};

// One judgement and when it last entered `Suspect` or `Recovering` (the welcome before that).
struct Judged {
  Judgement judgement = Judgement::Fine;
  Clock::time_point since{};

  // Moves by whether the problem's condition holds at `now`.
  void judge(bool holds, Clock::time_point now);
  [[nodiscard]] bool shown() const { return judgement == Judgement::Bad || judgement == Judgement::Recovering; }
};

namespace problem {
struct RoundTrip {
  Clock::duration mean;
  friend bool operator==(const RoundTrip&, const RoundTrip&) = default;
};
struct Loss {
  float fraction;
  friend bool operator==(const Loss&, const Loss&) = default;
};
struct Bitrate {
  std::uint32_t bits_per_second;
  friend bool operator==(const Bitrate&, const Bitrate&) = default;
};
}  // namespace problem
// What the player is shown, one line each.
using Problem = std::variant<problem::RoundTrip, problem::Loss, problem::Bitrate>;

class NetworkWatch {
 public:
  struct Sample {
    Clock::time_point arrival;
    std::optional<Clock::duration> round_trip;
    std::uint64_t counter;
  };

  // Records one sample per batch; samples more than 5 s older than the batch are forgotten.
  void batch(const RecordBatch& batch);
  void batch(Sample sample);
  // The last bits per second that the spoke announced.
  void set_server_bitrate(std::uint32_t bits_per_second) { server_bitrate_ = bits_per_second; }
  // Judges the samples of the last 5 s before `now` (exactly 5 s old is in).
  void step(Clock::time_point now);

  // As of the last step, in the order round trip, loss, bitrate.
  [[nodiscard]] std::vector<Problem> problems() const;

  [[nodiscard]] const Judged& round_trip() const { return round_trip_; }
  [[nodiscard]] const Judged& loss() const { return loss_; }
  [[nodiscard]] const Judged& bitrate() const { return bitrate_; }
  [[nodiscard]] std::optional<Clock::duration> mean_round_trip() const { return mean_round_trip_; }
  [[nodiscard]] float loss_fraction() const { return loss_fraction_; }
  [[nodiscard]] std::optional<std::uint32_t> bitrate_figure() const { return bitrate_figure_; }
  [[nodiscard]] const std::deque<Sample>& samples() const { return samples_; }

 private:
  Judged round_trip_;
  Judged loss_;
  Judged bitrate_;
  std::deque<Sample> samples_;
  std::optional<std::uint32_t> server_bitrate_;
  std::optional<Clock::duration> mean_round_trip_;
  float loss_fraction_ = 0.0f;
  std::optional<std::uint32_t> bitrate_figure_;
};

// The loss fraction of the counters of one window: the counters missing between the smallest and
// the largest, over that span; 0 with fewer than two. Duplicates never make it negative.
[[nodiscard]] float loss_fraction(std::uint64_t smallest, std::uint64_t largest, std::uint64_t count);

}  // namespace vey_client::play::session::watch
