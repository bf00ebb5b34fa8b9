#pragma once
// How many pipelines' warm-ups one submission of the warm-up records (warming.hpp): as many as the
// last submissions say end within a budget, so that the graphics get ready in a few frames' time
// where loads are quick, and a present that follows waits behind no more than the budget where they
// are slow.
//
//   WarmPace pace;
//   … record pace.batch() warm-ups (or fewer, if fewer are built), submit them …
//   pace.ended(count, seen_ended - submitted);   // once the submission was seen to have ended
//
// A submission's time is the warm-ups' own on the queue where the device writes timestamps around
// them (warming.hpp). Elsewhere it is measured from its submission to the first poll that saw it
// end (polls come once a frame), which bounds the warm-ups' own time from above: it counts the wait
// till that poll and whatever ran on the queue before them (a frame's draw, a zero step). Hence the
// next batch is as many as the last time lets fit in the budget, which errs towards fewer where it
// is the bound; it grows at most twofold a submission, since the next pipelines may load slower
// than the last (a render pipeline's fragment code more than a kernel's); and it never drops below
// one, the warm-up's pace before batches.
//
// `kWarmBudget` is what a present that follows a batch may wait behind it: at 50 ms a key typed
// while the warm-up runs still shows within 100 ms, since its frame waits behind at most one batch
// and a UI frame costs lavapipe 13–25 ms. Timed by the clock, a batch never measures less than the
// wait for the next frame's poll (a refresh), so a budget of one refresh would never let it grow.
//
// Threads: one thread, the warm-up's (the main thread).
#include <chrono>
#include <cstddef>

namespace vey_render::pipeline {

inline constexpr std::chrono::milliseconds kWarmBudget{50};

class WarmPace {
 public:
  using Duration = std::chrono::nanoseconds;

  explicit WarmPace(Duration budget = kWarmBudget) : budget_(budget) {}

  // The most warm-ups the next submission records.
  [[nodiscard]] std::size_t batch() const { return batch_; }
  // A submission of `count` warm-ups (≥ 1) was first seen ended `elapsed` after its submission.
  void ended(std::size_t count, Duration elapsed);

 private:
  Duration budget_;
  std::size_t batch_ = 1;
};

}  // namespace vey_render::pipeline
