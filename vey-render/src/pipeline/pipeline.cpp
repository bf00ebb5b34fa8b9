/*
 * Builds pipeline jobs on worker threads that share one queue, and reports the result to a polling
 * caller. `spawn` sorts the jobs, fills the shared state and starts the workers; each runs `work`,
 * which takes a job, builds it inside a device error scope and settles its slot. The worker that
 * finishes the last job saves the cache unless a build failed, so `Pool::try_join` reports success
 * only after that save has ended. The queue lock is not held while building or saving.
 */
#include "vey-render/src/pipeline/pipeline.hpp"

#include <algorithm>
#include <optional>

#include "vey-common/src/error/json.hpp"
#include "vey-common/src/isolation/panic.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/parallel/cores.hpp"

VEY_LOG_TARGET("vey_render::pipeline");

namespace vey_render::pipeline {

namespace {

using vey_common::isolation::Panicked;
using vey_common::isolation::tree::SpawnTreeNode;
using vey_common::isolation::tree::ThreadSpawnTreeNode;

constexpr vey_common::isolation::StaticText kSlotKind = "a pipeline job built a pipeline of the other kind";

void save(const Shared& shared, const cache::Times& times) {
  if (!shared.dir) return;
  std::optional<std::vector<std::uint8_t>> data;
  if (shared.cache) data = shared.cache->data();
  const auto saved =
      shared.dir->save(data ? std::optional<std::span<const std::uint8_t>>(*data) : std::nullopt, times);
  // A failed save is only logged: the pipelines of this run are already in their slots.
  if (!saved) VEY_WARN(kCacheNotSaved, "error"_f = vey_common::error::json(saved.error()));
}

}  // namespace

// The kind in `slot` decides which kind `built` must be. A mismatch panics in the worker outside
// the queue lock, so the count of remaining jobs never reaches zero, nothing is saved and the
// build ends as failed.
void settle(const std::variant<RenderSlot, ComputeSlot>& slot, Built built) {
  if (const auto* render = std::get_if<RenderSlot>(&slot)) {
    auto* pipeline = std::get_if<vk::RenderPipeline>(&built);
    if (!pipeline) vey_common::isolation::panic(kSlotKind);
    (*render)->set(std::move(*pipeline));
    return;
  }
  auto* pipeline = std::get_if<vk::ComputePipeline>(&built);
  if (!pipeline) vey_common::isolation::panic(kSlotKind);
  std::get<ComputeSlot>(slot)->set(std::move(*pipeline));
}

std::size_t worker_count(std::size_t jobs, unsigned processors, bool loads_only) {
  // Keeps two processors free from three upwards, and at least one worker: 20 jobs on 8 processors
  // give 6 workers, on 2 they give 1, and 0 jobs still give 1, which finds the queue empty and
  // ends.
  const std::size_t spare = processors >= 3 ? processors - 2 : 1;
  const std::size_t most = loads_only ? std::min<std::size_t>(processors, kLoadingWorkers) : spare;
  return std::max<std::size_t>(1, std::min(jobs, most));
}

std::vector<std::size_t> build_order(const std::vector<PipelineJob>& jobs, const cache::Times* times) {
  std::vector<std::size_t> order(jobs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto time = [&](std::size_t i) -> std::optional<cache::Nanoseconds> {
    if (times) {
      if (const auto found = times->find(std::string(jobs[i].label)); found != times->end()) return found->second;
    }
    return std::nullopt;
  };
  // Lower goes first: marked first, untimed and marked slow, untimed, timed.
  const auto rank = [&](std::size_t i) {
    if (jobs[i].first) return 0;
    if (time(i)) return 3;
    return jobs[i].slow ? 1 : 2;
  };
  // Stable, so equal ranks keep the caller's order, while timed jobs go slowest first. With A
  // timed 5, B slow and untimed, C timed 9 and D marked first, the result is D, B, C, A, or
  // indices 3, 1, 2, 0.
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    const int ra = rank(a);
    const int rb = rank(b);
    if (ra != rb) return ra < rb;
    return ra == 3 && *time(a) > *time(b);
  });
  return order;
}

std::vector<PipelineJob> ordered(std::vector<PipelineJob> jobs, const cache::Times* times) {
  std::vector<PipelineJob> out;
  out.reserve(jobs.size());
  for (const std::size_t i : build_order(jobs, times)) out.push_back(std::move(jobs[i]));
  return out;
}

WorkerEnd work(const ThreadSpawnTreeNode& node, Shared& shared) {
  const PipelineContext context{shared.device, shared.modules, shared.cache};
  std::vector<quality::FeatureOff> off;
  for (;;) {
    if (node.is_stopped()) return off;
    std::optional<PipelineJob> job;
    for (;;) {
      {
        auto queue = shared.queue.lock();
        // A poisoned queue comes only from a worker that panicked holding it; its Panicked end fails
        // the build, so ending quietly here reports no success.
        if (queue.was_poisoned() || queue->failed || queue->jobs.empty()) return off;
        // The first job in order that may settle, so that a job held back long (a slow compile
        // ahead) holds back no worker while later ones could be built.
        const auto taken = std::ranges::find_if(queue->jobs, [&](const QueuedJob& queued) {
          return !shared.options.may_settle || shared.options.may_settle(queued.index);
        });
        if (taken != queue->jobs.end()) {
          job.emplace(std::move(taken->job));
          queue->jobs.erase(taken);
          break;
        }
      }
      if (node.sleep(shared.options.settle_poll)) return off;
    }
    const auto start = shared.options.now();
    shared.device.push_error_scope(vk::ErrorFilter::Validation);
    Built built = job->build(context);
    const std::optional<vk::GpuError> error = shared.device.pop_error_scope();
    const auto elapsed = std::chrono::duration_cast<cache::Nanoseconds>(shared.options.now() - start);
    // Settling comes before the count goes down, so the worker that saves does so only after the
    // other built jobs have set their slots.
    if (!error) settle(job->slot, std::move(built));
    // A stop during the build leaves this job uncounted, so no worker sees the count run out and
    // saves partial times.
    if (node.is_stopped()) return off;

    const bool fatal = error && !job->optional;
    std::optional<cache::Times> taken;
    {
      auto queue = shared.queue.lock();
      if (queue.was_poisoned()) return off;
      if (shared.options.bookkeeping) shared.options.bookkeeping(job->label);
      queue->times.insert_or_assign(std::string(job->label), elapsed);
      const std::size_t before = queue->remaining;
      if (before > 0) --queue->remaining;
      if (fatal) queue->failed = true;
      // `before == 1` holds only for the worker that finishes the last job, so the cache is saved
      // once; moving the times out lets it save without the lock.
      if (!queue->failed && before == 1) taken = std::exchange(queue->times, {});
    }
    if (fatal) return std::unexpected(PipelineFailed{std::string(job->label), error->description});
    if (error) off.push_back(quality::FeatureOff{std::string(job->label), error->description});
    if (taken) {
      save(shared, *taken);
      return off;
    }
  }
}

std::expected<Pool, vey_common::isolation::SpawnError> spawn(const SpawnTreeNode& node, std::vector<PipelineJob> jobs,
                                                             vk::Device device,
                                                             std::optional<cache::OpenCache> cache,
                                                             SpawnOptions options) {
  // Each job keeps its position in `jobs` (labels may repeat).
  const std::vector<std::size_t> order = build_order(jobs, cache ? &cache->dir.times : nullptr);
  const unsigned processors = options.processors.value_or(vey_common::parallel::cores());
  // Where every job may settle at once on a CPU device, nothing is compiled ahead: its code is in
  // the driver's cache already. Without `may_settle` the workers' creations are the compiles.
  bool loads_only = options.may_settle && device.adapter_info().device_type == vk::DeviceType::Cpu;
  // Must run before `options` is moved into the shared state; one job that may not settle yet ends
  // the loop with false.
  for (std::size_t i = 0; loads_only && i < jobs.size(); ++i) loads_only = options.may_settle(i);
  const std::size_t workers = worker_count(jobs.size(), processors, loads_only);
  auto shared = std::make_shared<Shared>();
  shared->device = std::move(device);
  shared->modules = std::make_shared<ModuleSlots>();
  if (cache) {
    shared->dir = std::move(cache->dir);
    shared->cache = std::move(cache->cache);
  }
  shared->options = std::move(options);
  {
    auto queue = shared->queue.lock();
    queue->remaining = jobs.size();
    // The queue is filled before the first worker starts, since a worker that finds it empty ends
    // for good. `i` is the position before sorting, the number `may_settle` expects.
    for (const std::size_t i : order) queue->jobs.push_back({i, std::move(jobs[i])});
  }
  Pool pool;
  for (std::size_t i = 0; i < workers; ++i) {
    auto handle = VEY_TRY(node.spawn_thread(std::string(kWorkerName),
                                            [shared](ThreadSpawnTreeNode& self) { return work(self, *shared); }));
    pool.handles_.emplace_back(std::move(handle));
  }
  return pool;
}

// Each call takes the ends that are ready and keeps their lists in `collected_` until no worker
// runs. A failure is returned at once, even while others still run; after an outcome, later calls
// give none.
std::optional<Outcome> Pool::try_join() {
  if (state_ != PoolState::Building) return std::nullopt;
  std::optional<BuildFailure> failure;
  bool running = false;
  for (auto& handle : handles_) {
    if (!handle) continue;
    std::optional<Handle::End> end = handle->try_take();
    if (!end) {
      running = true;
      continue;
    }
    handle.reset();
    // Two layers: the outer error is the worker's panic, the inner one the failed pipeline that
    // `work` returned. Within a call the first in handle order is kept.
    if (!*end) {
      if (!failure) failure = std::move(end->error());
    } else if (!**end) {
      if (!failure) failure = std::move((*end)->error());
    } else {
      std::ranges::move(***end, std::back_inserter(collected_));
    }
  }
  if (failure) {
    state_ = PoolState::Failed;
    collected_.clear();
    return std::unexpected(std::move(*failure));
  }
  if (running) return std::nullopt;
  state_ = PoolState::Done;
  return std::exchange(collected_, {});
}

}  // namespace vey_render::pipeline
