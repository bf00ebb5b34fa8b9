// Helpers that compile every pipeline ahead on devices of their own (see ahead.hpp).
#include "vey-render/src/pipeline/ahead.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

#include "vey-common/src/error/json.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-render/src/vk/warm_up.hpp"

VEY_LOG_TARGET("vey_render::pipeline");

namespace vey_render::pipeline {

namespace {

using vey_common::isolation::tree::SpawnTreeNode;
using vey_common::isolation::tree::ThreadSpawnTreeNode;

constexpr std::uint64_t kAheadSignalBytes = 8;

struct AheadJob {
  std::function<Built(const PipelineContext&)> build;
  std::string_view label;
  bool first = false;
};

// Held by every helper.
struct AheadShared {
  std::vector<AheadJob> jobs;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> helpers_left{0};
  std::shared_ptr<AheadProgress> progress;
  HelperDevice make_device;
  std::chrono::nanoseconds poll_period{0};
  vk::Sampled sampled;
  std::atomic<std::size_t> next_pair{0};  // the probes' shared counter over `sampled.pairs`
  std::atomic<bool> probe_warned{false};  // a pair that could not be probed was logged
};

// The sampling probes one submission of a helper records: few enough that a stop waits for little.
constexpr std::size_t kProbesPerSubmission = 4;

// What a helper's device still compiles when a stop comes: kept alive for the rest of the process,
// since destroying the device would wait for the compile to end.
struct Abandoned {
  vk::Device device;
  std::optional<vk::WarmUp> warm;
  std::optional<Built> built;
  vk::Buffer signal;
};

// One helper: jobs from the shared counter until none is left or the node is stopped.
std::size_t help(const ThreadSpawnTreeNode& node, AheadShared& shared) {
  // The last helper out passes whatever nobody compiled, so the frame's device takes it over.
  struct Leave {
    AheadShared& shared;
    ~Leave() {
      if (shared.helpers_left.fetch_sub(1) == 1) shared.progress->pass_all();
    }
  } leave{shared};
  std::size_t compiled = 0;
  if (node.is_stopped()) return compiled;
  // Before the device exists, so that the driver's threads it starts (its queue thread, which
  // compiles) inherit the niceness: a thread's niceness is its own on Linux and passes to the
  // threads it creates. Raising one's own niceness cannot be refused; were it refused, the
  // helper would merely compete as an equal.
  static_cast<void>(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kHelperNiceness));
  std::optional<vk::Device> device = shared.make_device();
  if (!device) return compiled;
  const PipelineContext context{*device, std::make_shared<ModuleSlots>(), std::nullopt};
  std::optional<vk::WarmUp> warm(std::in_place, *device);
  bool sampled = false;
  std::optional<Built> built;
  vk::Buffer signal = device->create_buffer({"compile ahead signal", kAheadSignalBytes, vk::BufferUsage::kMapRead});
  // Submits what `encoder` recorded and waits for it to end: false when a stop came first, the
  // device then left alive with what it still runs.
  const auto ran = [&](vk::CommandEncoder& encoder) {
    device->queue().submit(encoder.finish());
    auto ended = std::make_shared<std::atomic<bool>>(false);
    signal.map_async(0, kAheadSignalBytes, [ended](vk::MapStatus) { ended->store(true); });
    for (device->poll(vk::Wait::no); !ended->load(); device->poll(vk::Wait::no)) {
      if (node.sleep(shared.poll_period)) {
        vey_common::isolation::tree::detail::keep_alive(std::make_shared<Abandoned>(
            Abandoned{std::move(*device), std::move(warm), std::move(built), std::move(signal)}));
        return false;
      }
    }
    signal.unmap();
    return true;
  };
  for (;;) {
    if (node.is_stopped()) return compiled;
    const std::size_t index = shared.next.fetch_add(1);
    if (index >= shared.jobs.size()) return compiled;
    const AheadJob& job = shared.jobs[index];
    // The first screen's jobs are compiled on the placeholders alone, so that they wait for no
    // sampled states; every later job finds those states made and their pairs probed, the probes
    // shared among the helpers.
    if (!sampled && !job.first) {
      warm->sample(shared.sampled.views, shared.sampled.samplers);
      sampled = true;
      const auto& pairs = shared.sampled.pairs;
      for (std::size_t first = shared.next_pair.fetch_add(kProbesPerSubmission); first < pairs.size();
           first = shared.next_pair.fetch_add(kProbesPerSubmission)) {
        auto encoder = device->create_command_encoder(kAheadEncoderLabel);
        for (std::size_t i = first; i < std::min(pairs.size(), first + kProbesPerSubmission); ++i) {
          // A pair out of range leaves its sampling to the frame's device, which is slower, not
          // wrong: the other pairs and the jobs still go ahead, and one warning tells of it
          // however many pairs the fault takes in.
          if (auto probed = warm->probe(encoder, pairs[i]); !probed && !shared.probe_warned.exchange(true)) {
            VEY_WARN(kProbeSkipped, "error"_f = vey_common::error::json(probed.error()));
          }
        }
        if (!ran(encoder)) return compiled;
      }
    }
    const auto taken = std::chrono::steady_clock::now();
    // A pipeline the helper's device refuses is no error of the run: the build workers meet it on
    // the frame's device and report it there.
    device->push_error_scope(vk::ErrorFilter::Validation);
    built.emplace(job.build(context));
    const bool refused = device->pop_error_scope().has_value();
    if (!refused) {
      auto encoder = device->create_command_encoder(kAheadEncoderLabel);
      std::visit([&](const auto& pipeline) { warm->record(encoder, pipeline, job.label); }, *built);
      if (!ran(encoder)) return compiled;
      shared.progress->add_compile_time(std::chrono::steady_clock::now() - taken);
      ++compiled;
    }
    shared.progress->pass(index);
  }
}

}  // namespace

AheadProgress::AheadProgress(std::size_t jobs)
    : passed_(std::make_unique<std::atomic<bool>[]>(jobs)), count_(jobs), left_(jobs) {}

void AheadProgress::pass(std::size_t job) {
  if (!passed_[job].exchange(true, std::memory_order_acq_rel)) left_.fetch_sub(1, std::memory_order_acq_rel);
}

void AheadProgress::pass_all() {
  for (std::size_t job = 0; job < count_; ++job) pass(job);
}

HelperDevice helper_device(bool debug, vk::AdapterInfo adapter, vk::DeviceDescriptor descriptor) {
  return [debug, adapter = std::move(adapter), descriptor = std::move(descriptor)]() -> std::optional<vk::Device> {
    auto instance = vk::Instance::create({.debug = debug});
    if (!instance) return std::nullopt;
    for (const vk::Adapter& candidate : instance->adapters()) {
      const vk::AdapterInfo info = candidate.info();
      if (info.name != adapter.name || info.vendor != adapter.vendor || info.device != adapter.device) continue;
      auto device = candidate.request_device(descriptor);
      if (device) return std::move(*device);
      return std::nullopt;
    }
    return std::nullopt;
  };
}

std::size_t helper_count(vk::DeviceType type, std::size_t jobs, unsigned processors) {
  if (type != vk::DeviceType::Cpu || jobs == 0) return 0;
  const std::size_t free = processors >= 3 ? processors - 2 : 1;
  return std::min(jobs, free);
}

std::expected<Ahead, vey_common::isolation::SpawnError> Ahead::start(const SpawnTreeNode& node,
                                                                     const std::vector<PipelineJob>& jobs,
                                                                     HelperDevice make_device, AheadOptions options) {
  auto progress = std::make_shared<AheadProgress>(jobs.size());
  Ahead ahead;
  ahead.progress_ = progress;
  if (options.helpers == 0) {
    progress->pass_all();
    return ahead;
  }
  auto shared = std::make_shared<AheadShared>();
  for (const PipelineJob& job : jobs) shared->jobs.push_back({job.build, job.label, job.first});
  shared->progress = progress;
  shared->make_device = std::move(make_device);
  shared->poll_period = options.poll_period;
  shared->sampled = std::move(options.sampled);
  shared->helpers_left = options.helpers;
  for (std::size_t i = 0; i < options.helpers; ++i) {
    // On a refusal the helpers never started leave at once, so that the last one out still passes
    // every job.
    const auto never_started = [&](auto error) {
      for (std::size_t never = i; never < options.helpers; ++never) {
        if (shared->helpers_left.fetch_sub(1) == 1) progress->pass_all();
      }
      return error;
    };
    ahead.handles_.emplace_back(VEY_TRY(node.spawn_thread(std::string(kHelperName),
                                                          [shared](ThreadSpawnTreeNode& self) { return help(self, *shared); }),
                                        never_started));
  }
  return ahead;
}

bool Ahead::ended() {
  bool all = true;
  for (auto& handle : handles_) {
    if (handle && handle->try_take()) handle.reset();
    all = all && !handle;
  }
  return all;
}

}  // namespace vey_render::pipeline
