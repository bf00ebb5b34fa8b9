#pragma once
// Compiling every pipeline's code ahead, on devices of its own, before the frame's device draws it.
//
// lavapipe compiles a pipeline's code when a submission first runs it, on the device's one queue
// thread, and every call of the main thread that needs that device's queue (making an image view,
// presenting) waits behind the compile: paid on the frame's device, a first start's compiling froze
// the window for up to half a minute, one compile after another on one core, and a stop waited as
// long. What lavapipe compiles lands in Mesa's shader cache, which every device reads. So helper
// threads compile it instead, each on a device of its own on the same adapter: a helper takes the
// next job from a shared counter, builds its pipeline there (the job's layouts are made anew on the
// helper's device) and draws it once on placeholders (`vk::WarmUp`), which makes lavapipe compile
// it on that device's queue thread. The helpers' queue threads compile side by side on the cores
// the build workers leave (processors − 2, at least one); the frame's device later draws each
// pipeline once (`Warming`) and finds its code in the cache: a load instead of a compile. Measured
// on a shared 8-core machine (load 31): the 92 pipelines took 550 s drawn once each on a second
// device, then 1.7 s on the frame's device (the longest 164 ms), so what is left on the frame's
// queue is about 1/300 of the compiling.
//
// Where a frame still waited: stacks of a cold start (first-start bench, load 13–27) showed the
// main thread in vkQueuePresentKHR, which on lavapipe waits for the frame's queue, while that
// queue's thread ran LLVM; the longest gap between presents (29 s) began 24 s in, after the join,
// once the match drew pipelines the build workers had built on the frame's device while the
// helpers still compiled them. No lock between the devices showed. lavapipe also takes a device's
// queue lock to make an image view, a sampler or a pipeline's shaders, so those calls wait behind
// a running submission too. Hence the build workers build a pipeline, and put it into its slot,
// only once it passed here (`SpawnOptions::may_settle`): no pass draws it earlier, and its creation
// on the frame's device finds in the cache what the helper compiled for it. And the helpers run
// niced (`kHelperNiceness`), so that what the frame's queue still compiles itself is not starved by
// them.
//
// The UI renderer's pipelines are jobs too, marked `first` so that the helpers compile them before
// anything else (the first screen draws them); till then the UI is not drawn, and the frames show
// the window's clear colour rather than waiting behind the frame's queue.
//
// lavapipe also compiles texture-sampling functions, one per (view's static state, sampler's
// static state, sampling operation a shader uses), and its disk cache keys them by those states.
// Mesa before 25 compiles them for the whole cross product of what its device has seen when a
// view, a sampler or a pipeline is made, under the device's queue lock; Mesa 25 compiles each
// when a shader first samples it, on the thread that runs the shader: for the frame's device, in
// the first frame that reads the pair, which every present then waits for. So each helper, before
// its first job not marked `first`, makes a view of every state and a sampler of every state the
// renderer samples (`AheadOptions::sampled`, `renderer::sampled()`, gathered from the tables the
// renderer makes them from), and the helpers share the probes (`vk::WarmUp::probe`): one draw for
// each pair of them the renderer's programs read together, which samples it by every way those
// programs do. Either Mesa then holds the functions of every view and sampler the frame's device
// will have in its cache, and the frame's device only loads them. Measured with the first-start
// bench, cold, on a shared machine (load 11–30), when the states were only made: the longest gap
// between presents went from 90 s to 4.0 s on 8 lavapipe threads and from 36 s to 6.7 s on 2, the
// longest key-to-screen from 4.2 s to 1.0 s and from 1.1 s to 0.6 s. With the probes, on Mesa 25:
// warming.hpp has the figures.
//
// The first screen's jobs (`first`) are compiled on the placeholders alone, before a helper makes
// the sampled states: made first, those put the UI's pipelines behind the whole cross product
// (~25 views × 10 samplers) and the menu came later (8 threads: 19 s against 10 s cold). The
// frame's device then compiles only the UI's few sampling operations for the views it has.
//
// The gaps left (4–7 s, 33 s into a cold start, and as long warm): stacks of the main thread at each
// time it left the CPU (scripts/main_thread_waits.sh, a cold first-start bench, load 25) showed two
// waits on the frame's device. One was the swapchain image's view, made anew each frame under the
// queue's lock (2.96 s once): a swapchain image now keeps its texture and view (vk/surface.cpp). The
// others were in vkQueuePresentKHR, which on lavapipe waits for the queue to finish the frame's
// work: 1.3–2.8 s at 35, 41, 48, 83 and 115 s in, the longest present gap 15.6 s at 35 s (under
// the recording). A stop no longer waits for either (supervisor/stop_deadline.hpp).
// The first present's wait (6–11 s of lavapipe's fills and shmem page faults, no LLVM) was the
// zeroing of every resource the build made; a resource is now zeroed at its first use or by a
// frame's zero step (vk::Queue::zero_step, gpu_root/gpu.hpp).
// FIXME: stacks of every thread during later waits of 1.0–1.1 s (perf sched_switch and cpu-clock,
// warm, load 30) show LLVM in 10–50% of the queue thread's samples (a pipeline's code loaded at its
// first draw); which draw it runs is not known yet.
//
//   auto ahead = VEY_TRY(Ahead::start(node, jobs, make_helper_device, {.helpers = n}));
//   … each frame …
//   if (ahead.progress()->passed(i)) …   // job i (in the jobs' order) may be drawn on the frame's device
//
// A job is "passed" once nothing more will be compiled ahead for it: its code is in the cache, its
// pipeline failed on the helper, or every helper ended (a device that could not be made, a stop);
// the frame's device then compiles what the helpers did not. A GPU driver compiles at pipeline
// creation, on the build workers: `helpers` 0 passes every job at once.
//
// A warm start starts no helper either: where Mesa's cache holds every pipeline's code already
// (warm_record.hpp: a record the last start that drew them all left there), the frame's device
// only loads, and a helper would load each pipeline once more on a device of its own before the
// frame's device could. Traced on a warm start (first-start bench, 8 lavapipe threads, load 6):
// the six helpers' devices were made one after another, the last 1.9 s in; their sampled states
// took 0.4-1.3 s each; then a job took 2-850 ms to create (median 50: lavapipe's own work, memset
// and page faults, little LLVM) and 3-330 ms to draw, and the last job passed 5.0 s in, though
// the frame's device had nothing else to wait for. `helper_count` is the cold start's.
//
// A stop is seen within a few milliseconds wherever a helper is, but inside a pipeline's creation
// (the driver's own front end, short): a helper waits for its submission by polling its device and
// sleeping on its node, and when the stop comes while its device still compiles it leaves the
// device alive for the rest of the process rather than destroying it, which would wait for the
// compile to end.
//
// Threads: `start` on the main thread; the helpers named "compile ahead" each use their own device
// alone, recording included; `progress` is read from any thread.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "vey-common/src/isolation/capture.hpp"
#include "vey-common/src/isolation/handle.hpp"
#include "vey-common/src/isolation/spawn_error.hpp"
#include "vey-common/src/isolation/tree.hpp"
#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/instance.hpp"
#include "vey-render/src/vk/sampled.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"

namespace vey_render::pipeline {

inline constexpr std::string_view kHelperName = "compile ahead";
// The niceness of a helper's thread and of the driver's threads its device starts: below the
// frame's, whose queue thread a present waits for.
inline constexpr int kHelperNiceness = 10;
inline constexpr std::string_view kAheadEncoderLabel = "compile ahead";
// Logged once a run, with the first such pair's `vk::ProbeError`, when a sampled pair lies outside
// the states the helpers made.
inline constexpr std::string_view kProbeSkipped = "a sampled pair out of range was not probed";

// Which jobs the helpers are done with; shared with the frame's warm-up.
class AheadProgress {
 public:
  explicit AheadProgress(std::size_t jobs);

  [[nodiscard]] bool passed(std::size_t job) const { return passed_[job].load(std::memory_order_acquire); }
  [[nodiscard]] bool all_passed() const { return left_.load(std::memory_order_acquire) == 0; }
  [[nodiscard]] std::size_t jobs() const { return count_; }
  void pass(std::size_t job);
  void pass_all();
  // The helpers' time from taking a job to its draw's end, summed over the jobs compiled.
  [[nodiscard]] std::chrono::nanoseconds compile_time() const {
    return std::chrono::nanoseconds(compile_ns_.load(std::memory_order_relaxed));
  }
  void add_compile_time(std::chrono::nanoseconds time) { compile_ns_.fetch_add(time.count(), std::memory_order_relaxed); }

 private:
  std::unique_ptr<std::atomic<bool>[]> passed_;
  std::size_t count_ = 0;
  std::atomic<std::size_t> left_{0};
  std::atomic<std::int64_t> compile_ns_{0};
};

// Makes one helper's device, on the helper's thread; none when it cannot.
using HelperDevice = std::function<std::optional<vk::Device>()>;

// A device on the adapter described by `adapter` (the first with its name, vendor and device
// numbers), of a new instance with `debug`, requested with `descriptor`.
[[nodiscard]] HelperDevice helper_device(bool debug, vk::AdapterInfo adapter, vk::DeviceDescriptor descriptor);

// The number of helpers for `jobs` jobs on an adapter of `type` with `processors` logical
// processors: none on a GPU, else one per processor the build workers leave, at most one per job.
[[nodiscard]] std::size_t helper_count(vk::DeviceType type, std::size_t jobs, unsigned processors);

struct AheadOptions {
  std::size_t helpers = 0;
  // Made on each helper's device before its first job (`vk::WarmUp::sample`).
  vk::Sampled sampled;
  // How long a helper sleeps on its node between two polls of its device while it compiles.
  std::chrono::nanoseconds poll_period = std::chrono::milliseconds(2);
};

class Ahead {
 public:
  // Starts `options.helpers` helpers under `node` on copies of the jobs' builds (the jobs keep
  // theirs). The first helper that cannot start fails the call; those already started end by
  // themselves once the jobs are compiled or the node is stopped.
  [[nodiscard]] static std::expected<Ahead, vey_common::isolation::SpawnError> start(
      const vey_common::isolation::tree::SpawnTreeNode& node, const std::vector<PipelineJob>& jobs,
      HelperDevice make_device, AheadOptions options);

  [[nodiscard]] const std::shared_ptr<const AheadProgress>& progress() const { return progress_; }
  // True once every helper ended (its end taken); never waits.
  [[nodiscard]] bool ended();

 private:
  // A helper ends with the number of jobs it compiled.
  using Handle = vey_common::isolation::Handle<std::size_t, vey_common::isolation::Panicked>;
  std::shared_ptr<const AheadProgress> progress_;
  std::vector<std::optional<Handle>> handles_;
};

}  // namespace vey_render::pipeline
