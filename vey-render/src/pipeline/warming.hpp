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
// the next: a map of a small buffer completes in a later poll once it has. The pace takes the
// submission's own time: where the device has timestamp queries, the span between the stamps of two
// empty compute passes, one before its first warm-up and one after its last, copied into that
// buffer; else the clock's from its submission to that poll, which is mostly the wait for the next
// frame (a batch of 8 loads measured 63 ms, a single one 30-100 ms, and batches stayed at one to
// four; by their stamps, batches of 2-18 took 1-120 ms). Pipelines are drawn as the build workers and the helpers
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
// Warm, no helper runs now (warm_record.hpp); before, the helpers passed their last job 5-8.5 s
// in and nothing could load on the frame's device before. Traced without them (8 threads, load
// 10-15): the build workers create the 92 pipelines on the frame's device 0.4-1.7 s in (median
// 64 ms each, lavapipe's own work under its queue lock), and the warm-up draws them in 36-44
// submissions, 0.9-2.7 s in; ready 3.0 s after the start, 2.65 s after the build (5.2 s with the
// helpers at load 6). First-start bench, warm, interleaved with the build before on a machine at
// load 12-63, three pairs at 8 threads: ready a median 6.0 s after the start against 19.6 s
// (ratios 0.82, 0.29, 0.66; 3.8 s against 5.8 s in the quietest pair, load 12-16), the process's
// CPU from the build to ready 7.8 s against 19.7 s (0.40). At 2 threads one pair at load 20-33:
// 10.5 s against 24.1 s, CPU 11.9 against 23.0 s. A second pair at 2 threads did not count: the
// bench killed its filling run while Mesa still wrote, and the timed run found its record
// distrusted (the bench now stops that run as a player would).
// On a quiet machine (load 4-7, medians of 3) warm ready was 1.90 s at 8 threads and 2.30 s at 2.
// Since, a batch is timed by its stamps and grows to what its loads cost (2-18 warm-ups a batch,
// 1-120 ms each by the stamps, where the clock kept them at one to four), and a warm start builds
// with two workers (`kLoadingWorkers`, pipeline.hpp). Traced warm at 2 lavapipe threads (load
// 13-22, five single runs each): with six workers the creations ended 3.0-9.4 s after the build
// and the warm-up trailed them by 1.4-4.8 s (its first batch 1.1-3.4 s in, behind six creations);
// with two they ended 4.1-9.6 s in and the warm-up within 0.3 s after. Ready after the build a
// median 6.0 s against 5.8 s (no gain), the longest gap 278-614 ms against 683-1173 ms.
// First-start bench, warm, at 2 threads, the build before and this one run one after the other
// (medians of 3, load 27-41, other benches and test runs beside): ready 17.9 s after the start
// against 22.8 s (0.78), but the menu came 3.9 s in against 8.8 s; the process's CPU from the
// build to ready 7.8 s against 12.0 s (0.65); the longest gap 1.40 s against 2.75 s (0.51). At 8
// threads, a pair at load 16-19: ready 6.26 s against 5.86 s (1.07), CPU 8.3 s against 7.7 s,
// the longest gap 320 ms against 622 ms (0.51); a pair whose build before ran at load 23-49 and
// this one at 15-18: 4.38 s against 7.70 s, gap 254 ms against 1.12 s. So the gaps halve; ready
// does not move beyond the noise.
// FIXME: warm ready <= 2 s at 2 threads is not met. On two processors a warm start now builds
// with two workers (`worker_count`): a menu leaves the second processor idle, and the driver's
// creations are mostly its own work outside the queue lock (the pipeline build bench, warm, two
// cores: 1.35 s for the renderer's 90 creations with two workers against 2.45 s with one).
// First-start bench, warm, 2 threads pinned to two cores, the two counts in one build side by side
// on separate core pairs (four runs each, load 4.4-7.2): ready a median 3.29 s (2.92-3.42) against
// 4.00 s (3.76-4.31), the longest gap 89 ms (80-92) against 134 ms (70-215), key to picture 78 ms
// against 75 ms. (The same bench gave 2.43 s at load 9-10 a session before; today's one-worker
// runs are slower.) A trace of one worker's creations, warm: 92 back to back in 3.1 s, the longest
// `tiles::tiles` 220 ms and `ship_marks` 161 ms. The gaps count from the first present of the
// shown window: the hidden first frame's present is followed by the window's show, 113-145 ms
// where no window manager runs (the client's inner_app/opening.hpp). Tried and not kept: a gate
// that starts no creation while a frame uses the queue (no gain in ready or gaps). Faster
// creations (smaller programs), or fewer sampled states, are the levers left.
// Cold, the goal of a quarter is met: the helpers take the jobs marked slow first
// (`PipelineJob::slow`), and those kernels' programs compile in a quarter of the time they did.
// First-start bench, cold, 8 threads, a quiet machine (load 2-6): ready 19.8-23.2 s against
// 102-109 s compiled ahead, ready_over_compiled 0.19-0.22 (three runs; 0.28-0.31, ready 35-41 s,
// the same morning before both); at 2 threads 17.5 s, 0.20 (one run). A trace before the kernels'
// change: `tiles::tiles` taken ninth from last, 8.3 s in, ended alone at 34 s, the other helpers
// done at 13 s.
// FIXME: the longest gap of a cold start is over 100 ms. Before the sampling probes it was 296-323
// ms at 8 threads and 401 ms at 2 (quiet), at the join, 5-6 s in: the frame's present waited
// 380-390 ms while the frame's queue thread ran LLVM. The cause: the Mesa here (25.0) compiles a
// texture sampling function when a shader first samples a view state with a sampler state in one
// way, on the thread that runs the shader, and a view, sampler or pipeline made compiles none
// (measured on the frame's device, 1,024 views a dispatch, 2 threads, Mesa's cache off: eight new
// formats cost 420-770 ms more than the same eight again; sixteen new sizes of one format nothing
// more). The warm-ups sample only their placeholders (and a render warm-up whose vertices come from
// its zeroed buffers makes no fragment), so the match's first frame compiled every pair it read:
// its stage times, cold, 8 threads, at load 8: scene 213 ms and bloom 85 ms against 30-55 and 12-25
// after. Now the helpers probe every pair (ahead.hpp). First-start bench, cold, 8 threads, a shared
// machine at load 7-20 (a 2-core CI run and other builds beside), six runs of each build in turn:
// the gap at the join 173-238 ms against 318-486, the longest gap a median 277 ms (209-1,266)
// against 448 (318-486); ready 56-97 s against 40-102, ready_over_compiled 0.18-0.21 against
// 0.18-0.19 (the probes' compiles are not in the sum). Left: what the join still waits for (the
// first match frame's scene stage 129 ms against 40-90 after, so some first draw still compiles or
// loads), and two runs of six with a gap of 0.97 and 1.27 s late in the build, 15 s before ready,
// which no run of the build before showed (its longest late gap 319 ms) and which nothing in the
// log explains; both want runs on a quiet machine.
// Tried, not kept: probing every pair on the frame's device too, between frames, each once a
// helper's probe of it ended, so that the match's first frame would find the sampling functions
// loaded. First-start bench, cold, 8 threads, three interleaved pairs at load 1-11: the gap near
// the join (5.3-5.4 s in) stayed 214-255 ms against 222-288, and the probes' own loads made new
// gaps: 811-917 ms 0.2-0.3 s in (the states made on the frame's device at its first warm-up) and
// 308-436 ms 2.4-3.3 s in; ready 26.7-31.3 s against 25.2-29.1. Those gaps were the main thread's:
// `Warming::step` makes the probes' states and bind groups there.
// FIXME: what the join waits on, traced (perf at 299-499 Hz over every core; Mesa has no symbols
// here, so only LLVM's and the program's own show). Cold, 8 threads, the 269 ms gap 5.3 s in: the
// frame's queue thread ran 126 ms of it, 28 of its 63 samples in LLVM's code generator, while the
// six helpers filled six cores. Warm (`JoinToMatch/warm:1`, Return at once): the longest gap is the
// welcome's, 177-241 ms (welcome to the match's first frame 148-232 ms), and in a 160 ms gap just
// before it the program's main thread itself ran LLVM's instruction selection, on a start whose
// cache held every pipeline. So some sampling code is still compiled per process, on whichever
// thread writes a descriptor or first runs a draw; writing the match's bind groups (a view with a
// sampler) on the main thread is the first suspect. To try: make one bind group of every sampled
// pair on a build worker of the frame's device before the match, and trace again.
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
// The empty compute passes whose timestamps open and close a submission's warm-ups.
inline constexpr std::string_view kWarmStartLabel = "warm-up start";
inline constexpr std::string_view kWarmEndLabel = "warm-up end";

// How the warm-up times a submission for its pace.
struct WarmTiming {
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Its submission and the poll that saw it end; also the fallback where no timestamp was written.
  Clock now = std::chrono::steady_clock::now;
  // Where the device has timestamp queries: by timestamps written before its first warm-up and
  // after its last, the warm-ups' own time on the queue.
  bool stamps = true;
  // Nanoseconds per timestamp tick; none: the device's period (tests scale the driver's time away).
  std::optional<double> tick_ns;
};

class Warming {
 public:
  using Clock = WarmTiming::Clock;

  // The slots and labels of `jobs`, in their order; job i is drawn once `ahead` passed it.
  // `timing` times the submissions for the pace (tests step its clock).
  [[nodiscard]] static Warming of(const std::vector<PipelineJob>& jobs, std::shared_ptr<const AheadProgress> ahead,
                                  WarmTiming timing = {}, WarmPace pace = WarmPace());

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
  // The ended submission's time: its timestamps' span where both were written, else the clock's.
  [[nodiscard]] std::chrono::nanoseconds took(const Submitted& submitted) const;

  std::vector<Entry> entries_;  // not drawn yet, in the jobs' order
  std::shared_ptr<const AheadProgress> ahead_;
  std::optional<vk::WarmUp> warm_;  // made at the first step
  vk::Buffer signal_;               // mapped after each submission: its completion says it ended
  std::optional<vk::QuerySet> stamps_;  // the submission's start and end, where timed by them
  vk::Buffer resolved_;                 // the stamps resolved, copied into `signal_`
  double tick_period_ = 1.0;          // the device's nanoseconds per tick
  std::shared_ptr<const Clock> now_;
  bool use_stamps_ = true;
  std::optional<double> tick_ns_;
  WarmPace pace_;
  std::shared_ptr<Submitted> submitted_;  // the map's callback ends it; none while nothing was submitted
  std::optional<WarmRecord> record_;      // kept, then dropped, once the last warm-up ended
};

}  // namespace vey_render::pipeline
