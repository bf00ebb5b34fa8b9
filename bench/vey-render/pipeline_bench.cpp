// The pipeline build of the renderer's jobs, from `spawn` to the end `try_join` reports, with one
// worker and with the computed number, Mesa's shader cache cold (a new, empty cache folder for
// every build) and warm (a folder one build has filled). Each build gets a device of its own, made
// outside the timing; there is no VkPipelineCache, so only Mesa's own cache differs between cold
// and warm. (lavapipe compiles a pipeline's code at its first submission, not at its creation, so
// on it both time the creations alone.) Also the time of `BuildKey::modules_hash` over the modules.
//
// The goal for the computed count on 8 logical processors is at least three times one worker.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/support/scratch.hpp"
#include "vey-common/src/isolation/record.hpp"
#include "vey-common/src/isolation/tree.hpp"
#include "vey-render/src/gpu/requirements.hpp"
#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/instance.hpp"
#include "vey-render/src/pipeline/cache.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"
#include "vey-render/src/memory/memory.hpp"
#include "vey-render/src/pass/context_view.hpp"
#include "vey-render/src/quality/settings.hpp"
#include "vey-render/src/renderer/renderer.hpp"
#include "vey-render/src/shader/module.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vey_render;
using vey_common::isolation::tree::SpawnTree;
using vey_common::isolation::tree::SpawnTreeNode;

struct Unit {};

struct PipelineDevice {
  vey_render::vk::Instance instance;
  vey_render::vk::Adapter adapter;
  vey_render::vk::Device device;

  static PipelineDevice make() {
    auto instance = vey_render::vk::Instance::create({.debug = false});
    auto adapter = instance->request_adapter();
    auto request = gpu::device_descriptor(gpu::AdapterProfile::of(*adapter));
    auto device = adapter->request_device(*request);
    return {std::move(*instance), std::move(*adapter), std::move(*device)};
  }
};

// Arguments: workers (1, or 0 for the computed count), Mesa's cache (0 cold, 1 warm).
void PipelineBuild(benchmark::State& state) {
  const bool one_worker = state.range(0) == 1;
  const bool warm = state.range(1) == 1;
  auto record = vey_common::isolation::record::StuckRecord::make([] {}, 1s).value();
  auto tree = SpawnTree<Unit>::make(record.recorded(), "pipeline",
                                    [](SpawnTreeNode) -> std::expected<Unit, int> { return Unit{}; })
                  .value();
  const fs::path base = fs::temp_directory_path() / ("vey-pipeline-bench-" + std::to_string(::getpid()));
  vey_bench::remove_at_end(base);
  const fs::path warm_dir = base / "warm";
  std::size_t workers = 0;
  std::size_t jobs_built = 0;
  int cold_round = 0;
  // The renderer's own jobs, in a start's order, with its passes' layouts: a driver may crash on a
  // pipeline whose layout lacks a binding its program uses. Made untimed; the renderer lives while
  // its jobs build, as in the program.
  const auto build = [&](const vey_render::vk::Device& device, bool timed) {
    const memory::Memory memory = memory::Memory::of(device);
    const quality::RenderSettings settings = quality::RenderSettings::defaults();
    const pass::ContextView context{device, memory, settings};
    std::vector<pipeline::PipelineJob> jobs;
    // A small sky: no job depends on its size.
    const auto renderer = renderer::Renderer::make(context, {1280, 720}, {64, 32}, jobs);
    if (!renderer) {
      state.SkipWithError("the renderer did not fit");
      return;
    }
    jobs = pipeline::ordered(std::move(jobs), nullptr);
    jobs_built = jobs.size();
    pipeline::SpawnOptions options;
    if (one_worker) options.processors = 2;
    if (timed) state.ResumeTiming();
    auto pool = pipeline::spawn(tree.root(), std::move(jobs), device, std::nullopt, options).value();
    workers = pool.workers();
    std::optional<pipeline::Outcome> outcome;
    while (!(outcome = pool.try_join())) std::this_thread::sleep_for(100us);
    if (timed) state.PauseTiming();
    if (!*outcome) state.SkipWithError("a pipeline failed");
  };
  if (warm) {
    ::setenv("MESA_SHADER_CACHE_DIR", warm_dir.c_str(), 1);
    auto gpu = PipelineDevice::make();
    build(gpu.device, false);  // fills the cache folder
  }
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = warm ? warm_dir : base / ("cold-" + std::to_string(cold_round++));
    ::setenv("MESA_SHADER_CACHE_DIR", dir.c_str(), 1);
    {
      auto gpu = PipelineDevice::make();
      build(gpu.device, true);
    }
    state.ResumeTiming();
  }
  state.counters["workers"] = static_cast<double>(workers);
  state.counters["jobs"] = static_cast<double>(jobs_built);
  tree.finish_dropping(5s);
  fs::remove_all(base);
}
BENCHMARK(PipelineBuild)
    ->ArgNames({"one_worker", "mesa_cache_warm"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BuildKeyHash(benchmark::State& state) {
  std::size_t bytes = 0;
  for (shader::Module m : shader::Module::kAll) bytes += m.words().size_bytes();
  for (auto _ : state) benchmark::DoNotOptimize(pipeline::cache::BuildKey::modules_hash());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BuildKeyHash)->Unit(benchmark::kMicrosecond);

}  // namespace
