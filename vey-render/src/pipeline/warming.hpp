#pragma once
// Drawing every built pipeline once on the frame's device before a match needs it, once its code
// was compiled ahead (ahead.hpp), so that the draw loads the code from the driver's shader cache.
// lavapipe compiles a pipeline's code when a submission first runs it, on the device's one queue
// thread; every call of the main thread that needs that queue waits behind it.
//
// Where the compiling goes, and why: the expensive part, the compile itself, runs on helper devices
// of their own (`Ahead`), one per core the build workers leave, side by side; none of it runs on
// the frame's device or the main thread. What is left for the frame's device is loading each
// pipeline's compiled code once, which this warm-up does a batch at a time between frames, so that
// a match's first frame loads nothing and no frame waits behind more than one batch. The
// renderer's passes see a pipeline only once the helpers passed it (the build workers hold it
// back till then), since a draw of it before would compile it on the frame's queue, which every
// present waits for (measured: a 29 s gap at a cold start's match, 3 s with the hold). On a warm
// start (warm_record.hpp) no helper runs and every job passes at once: the frame's device only
// loads. Once the last warm-up ended, the record of that is kept for the next start.
//
//   Warming warming = Warming::of(jobs, ahead.progress());   // before the pool takes the jobs
//   warming.keep_when_done(record);
//   … every frame once one was presented, after its present (or as a kept frame ends) …
//   warming.step(device, queue, pool_done);     // records a batch once the last one ended
//   if (warming.done()) …                   // every built pipeline was drawn
//
// A step records the first pipelines not drawn yet whose slots hold one and whose code the helpers
// are done with (`vk::WarmUp`: one tiny draw or dispatch each, labelled with its job's label), as
// many as the pace allows (`WarmPace`: as many as the last submissions say end within
// `kWarmBudget`, one at first), into one submission, then waits for that submission to end before
// the next: a map of a small buffer completes in a later poll once it has, and the clock read then
// gives the pace the submission's time. Pipelines are drawn as the build workers and the helpers
// finish them; once the pool is done, a slot still empty (an optional pipeline that failed) is passed
// over. Once the last submission ended, steps record nothing. The caller steps after a frame's
// present, from the first on, so that no present (the window's first too) waits for one.
//
// What this does not give: a present that waits behind a load (or behind a compile the helpers did
// not do) still holds the main thread for as long; ahead.hpp's FIXME has the stacks of those waits.
// A stop does not wait for one (the supervisor's stop deadline ends the run from its own thread),
// and the swapchain's views, which waited on the same queue lock, are made once per image.
// Measured (first-start bench, warm Mesa cache, interleaved with the build before, load 9-27,
// which moves every figure twofold): graphics ready at 8 lavapipe threads a median 11.2 s after
// the start against 21.5 s (three pairs, ratios 0.40, 0.66, 0.82), at 2 threads 4.4 s against
// 5.5 s (one pair). An end-to-end run through the screens: ready 46 s after its build against
// 69-71 s, the whole run 60-66 s against 84-87 s (two pairs).
// On a quiet machine (load 4-5, medians of 3): warm ready 4.45 s at 8 threads and 4.38 s at 2;
// cold 27.4 and 28.4 s, 0.29 and 0.32 of the helpers' summed compile time (the goal 0.25).
// FIXME: the 2 s goal is not met. Warm, the helpers pass their last job 6.7-8.5 s after the build
// at load 10-17 (they load each pipeline from the cache on a device of their own, 0.2-0.4 s a job,
// after 1-2.5 s of sampled states), and nothing may load on the frame's device before they pass it;
// batches only end the wait behind them. In the end-to-end lobby (1600 x 1000, validation layer)
// frames are still drawn while the view settles after the pool's end (kSettle) and whenever the UI
// changes; each draws the field view anew (~400 ms at load 25), the warm-up's submissions wait
// behind it and measure slow, so batches stay at one to four there. A view image kept under a
// changed UI is the lead; not tried.
//
// Threads: main thread only, like all recording on the frame's device.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/warm_up.hpp"
#include "vey-render/src/pipeline/ahead.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"
#include "vey-render/src/pipeline/warm_pace.hpp"
#include "vey-render/src/pipeline/warm_record.hpp"

namespace vey_render::pipeline {

inline constexpr std::string_view kWarmEncoderLabel = "warm-up";

class Warming {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // The slots and labels of `jobs`, in their order; job i is drawn once `ahead` passed it. `now`
  // times the submissions for the pace (tests step it).
  [[nodiscard]] static Warming of(const std::vector<PipelineJob>& jobs, std::shared_ptr<const AheadProgress> ahead,
                                  Clock now = std::chrono::steady_clock::now, WarmPace pace = WarmPace());

  // Records and submits the next built pipelines' warm-ups, as many as the pace allows, unless the
  // previous submission still runs.
  // `pool_done`: no slot fills any more.
  void step(const vk::Device& device, const vk::Queue& queue, bool pool_done);
  // Every built pipeline was drawn, the last submission ended and the pool is done.
  [[nodiscard]] bool done() const;
  // Keeps `record` once every built pipeline was drawn: the driver's cache then holds their code.
  void keep_when_done(WarmRecord record) { record_ = std::move(record); }

 private:
  struct Entry {
    std::variant<RenderSlot, ComputeSlot> slot;
    std::string_view label;
    std::size_t index = 0;  // in the jobs' order
  };
  // The submission in flight: when it went, how many warm-ups it holds, and once the map's
  // callback ran, when that saw it ended.
  struct Submitted {
    std::chrono::steady_clock::time_point at;
    std::size_t count = 0;
    std::optional<std::chrono::steady_clock::time_point> ended;
  };
  [[nodiscard]] bool in_flight() const;
  [[nodiscard]] bool ready(const Entry& entry) const;

  std::vector<Entry> entries_;  // not drawn yet, in the jobs' order
  std::shared_ptr<const AheadProgress> ahead_;
  std::optional<vk::WarmUp> warm_;  // made at the first step
  vk::Buffer signal_;               // mapped after each submission: its completion says it ended
  std::shared_ptr<const Clock> now_;
  WarmPace pace_;
  std::shared_ptr<Submitted> submitted_;  // the map's callback ends it; none while nothing was submitted
  std::optional<WarmRecord> record_;      // kept, then dropped, once the last warm-up ended
};

}  // namespace vey_render::pipeline
