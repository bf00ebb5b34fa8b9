#pragma once
// Building every pipeline of the renderer off the main thread.
//
// While the renderer is made, each pass makes an empty `Slot` per pipeline and appends a
// `PipelineJob` that builds into it. `spawn` orders the jobs (those marked `first`, then those never
// built before, those marked `slow` first, each in append order, then the slowest of the last run
// first), starts a few workers named "build" and returns at once; frames are drawn meanwhile, and
// a pass skips whatever is not in its slot yet. Once per frame `Pool::try_join` tells, without
// waiting, whether the build has ended:
//
//   auto pool = VEY_TRY(spawn(node, std::move(jobs), device, std::move(cache)));
//   … each frame …
//   if (auto outcome = pool.try_join()) {
//     if (!*outcome) end the run with outcome->error();   // PipelineFailed or Panicked
//     else turn off the features in **outcome;
//   }
//
//   Building ──all workers ended, nothing required failed──▶ Done     (the FeatureOff list, once)
//       └──────a worker ended with PipelineFailed or Panicked──▶ Failed (that failure, once)
//
// The worker that finishes the last job, when no required job failed, saves the pipeline cache:
// the driver's blob and every job's build time. A stop of the supervision tree is seen between
// jobs and while every job left is held back (`SpawnOptions::may_settle`): the job in hand is
// finished but not recorded, and nothing is saved.
//
// Threads: the main thread spawns, joins and reads slots; workers share one queue mutex, held
// only to take a job and for the bookkeeping after it, never while a pipeline is built.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/isolation/capture.hpp"
#include "vey-common/src/isolation/handle.hpp"
#include "vey-common/src/isolation/poison.hpp"
#include "vey-common/src/isolation/spawn_error.hpp"
#include "vey-common/src/isolation/tree.hpp"
#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/pipeline/cache.hpp"
#include "vey-render/src/pipeline/context.hpp"
#include "vey-render/src/pipeline/slot.hpp"
#include "vey-render/src/quality/settings.hpp"

namespace vey_render::pipeline {

inline constexpr std::string_view kWorkerName = "build";
inline constexpr std::string_view kCacheNotSaved = "the pipeline cache wasn't saved";

using RenderSlot = std::shared_ptr<Slot<vk::RenderPipeline>>;
using ComputeSlot = std::shared_ptr<Slot<vk::ComputePipeline>>;
// What a job's `build` returns: a pipeline of its slot's kind.
using Built = std::variant<vk::RenderPipeline, vk::ComputePipeline>;

// One pipeline to build, moved to a worker and consumed there.
struct PipelineJob {
  std::variant<RenderSlot, ComputeSlot> slot;  // also the job's kind: Render or Compute
  std::function<Built(const PipelineContext&)> build;  // called at most once
  std::string_view label;  // static text: names the job in build times, FeatureOff and PipelineFailed
  bool optional = false;   // a failure only turns its feature off
  // Built (and compiled ahead) before every job not so marked: what the first screen draws.
  bool first = false;
  // Known to keep a CPU driver's compiler longest: where no earlier run timed it, built (and
  // compiled ahead) before the other untimed jobs, so that the longest compiles start first
  // instead of ending last, alone, while the other cores idle.
  bool slow = false;

  // A render job whose `build` makes the pipeline from what it captured.
  template <class Make>
  [[nodiscard]] static PipelineJob render(std::string_view label, bool optional, RenderSlot slot, Make make) {
    return PipelineJob{std::move(slot),
                       [make = std::move(make)](const PipelineContext& c) -> Built { return make(c); }, label,
                       optional};
  }
};

// A required pipeline failed: the run ends with it.
struct PipelineFailed {
  std::string label;
  std::string error;  // the GPU API's error text
  friend bool operator==(const PipelineFailed&, const PipelineFailed&) = default;
};
inline auto describe(const PipelineFailed& f) {
  using namespace vey_common::error::describing;
  return record("PipelineFailed", field("label", f.label), field("error", f.error));
}
constexpr std::string_view escalated_type_name(std::type_identity<PipelineFailed>) {
  return "vey_render::pipeline::PipelineFailed";
}

// How the build ended badly: a required pipeline failed, or a worker panicked.
using BuildFailure = std::variant<PipelineFailed, vey_common::isolation::Panicked>;
using Outcome = std::expected<std::vector<quality::FeatureOff>, BuildFailure>;
// One worker's end: the optional pipelines it failed to build, or the required one.
using WorkerEnd = std::expected<std::vector<quality::FeatureOff>, PipelineFailed>;

// A job and its position among the jobs handed to `spawn`.
struct QueuedJob {
  std::size_t index = 0;
  PipelineJob job;
};

struct Queue {
  std::deque<QueuedJob> jobs;    // in build order; a worker takes the first that may settle
  std::size_t remaining = 0;     // jobs not finished yet
  cache::Times times;            // this run's build times
  bool failed = false;           // a required job failed
};

// Ways for tests to reach what a healthy machine does not show on demand.
struct SpawnOptions {
  // The processors to plan for; none: those this process may run on (vey_common::parallel::cores).
  std::optional<unsigned> processors;
  // The clock that build times are measured with.
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  // Runs inside the bookkeeping after each job, with the queue locked (a test raises panics there).
  std::function<void(std::string_view label)> bookkeeping;
  // Whether job i (in the order handed to `spawn`) may be built and go into its slot; none: at
  // once. The workers leave the job queued until then, so that no pass draws it first and, on
  // lavapipe, its creation finds the sampling functions it needs in the driver's cache (see
  // ahead.hpp); meanwhile they build later jobs that may.
  std::function<bool(std::size_t job)> may_settle;
  // How long a worker sleeps between two asks of `may_settle`.
  std::chrono::nanoseconds settle_poll = std::chrono::milliseconds(2);
};

// Held by every worker of one pool.
struct Shared {
  std::optional<cache::CacheDir> dir;
  vk::Device device;
  std::shared_ptr<ModuleSlots> modules;
  std::optional<vk::PipelineCache> cache;
  vey_common::isolation::PoisonMutex<Queue> queue;
  SpawnOptions options;
};

enum class PoolState : std::uint8_t { Building, Done, Failed };

class Pool {
 public:
  // Empty while building, then the outcome exactly once: the FeatureOff list once every worker
  // ended well (in handle order, each worker's in job order), or the first failure met, even while
  // other workers still run. Never waits.
  [[nodiscard]] std::optional<Outcome> try_join();
  [[nodiscard]] PoolState state() const { return state_; }
  [[nodiscard]] std::size_t workers() const { return handles_.size(); }

 private:
  friend std::expected<Pool, vey_common::isolation::SpawnError> spawn(
      const vey_common::isolation::tree::SpawnTreeNode&, std::vector<PipelineJob>, vk::Device,
      std::optional<cache::OpenCache>, SpawnOptions);
  using Handle = vey_common::isolation::Handle<WorkerEnd, vey_common::isolation::Panicked>;
  std::vector<std::optional<Handle>> handles_;  // reset once its end was taken
  PoolState state_ = PoolState::Building;
  std::vector<quality::FeatureOff> collected_;
};

// The most workers a pool starts where it only loads: on a CPU device whose every job may settle
// at once (no helper compiles ahead: the driver's cache holds the code, warm_record.hpp). There a
// creation is the driver's own work, partly under the device's queue lock (loading each view's and
// sampler's sampling functions), so more workers only queue more creations ahead of the frame's
// presents and the warm-up's loads (warming.hpp has the figures). Two still build side by side
// on two processors: the frames a loading start draws (a menu) leave the second one idle.
inline constexpr std::size_t kLoadingWorkers = 2;

// The number of workers for `jobs` jobs on `processors` logical processors: two are left to the
// main thread and the rest of the process, but where the pool only loads; at least one, at most
// one per job and one per processor, and at most `kLoadingWorkers` where the pool only loads.
[[nodiscard]] std::size_t worker_count(std::size_t jobs, unsigned processors, bool loads_only = false);

// The jobs in build order: those marked `first`, then untimed labels, those marked `slow` first, each
// in append order, then by the previous run's time, slowest first (a stable sort). Without times
// and marks the order is the append order.
[[nodiscard]] std::vector<PipelineJob> ordered(std::vector<PipelineJob> jobs, const cache::Times* times);
// The same order as positions in `jobs`.
[[nodiscard]] std::vector<std::size_t> build_order(const std::vector<PipelineJob>& jobs, const cache::Times* times);

// Orders the jobs, makes the module slots and starts the workers under `node`. The first worker
// that cannot start fails the call; workers already started end by themselves.
[[nodiscard]] std::expected<Pool, vey_common::isolation::SpawnError> spawn(
    const vey_common::isolation::tree::SpawnTreeNode& node, std::vector<PipelineJob> jobs, vk::Device device,
    std::optional<cache::OpenCache> cache, SpawnOptions options = {});

// The body of one worker.
[[nodiscard]] WorkerEnd work(const vey_common::isolation::tree::ThreadSpawnTreeNode& node, Shared& shared);

// Puts a built pipeline into its job's slot; a slot already set keeps its pipeline.
void settle(const std::variant<RenderSlot, ComputeSlot>& slot, Built built);

}  // namespace vey_render::pipeline
