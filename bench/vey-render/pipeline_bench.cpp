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
#include <string>
#include <thread>

#include "vey-common/src/isolation/record.hpp"
#include "vey-common/src/isolation/tree.hpp"
#include "bench/vey-render/bench_device.hpp"
#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/pipeline/cache.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"
#include "vey-render/src/renderer/renderer.hpp"
#include "vey-render/src/shader/module.hpp"

namespace {

using namespace std::chrono_literals;
using namespace vey_render;
using vey_common::isolation::tree::SpawnTree;
using vey_common::isolation::tree::SpawnTreeNode;

struct Unit {};

// Arguments: workers (1, or 0 for the computed count), Mesa's cache (0 cold, 1 warm).
void PipelineBuild(benchmark::State& state) {
  const bool one_worker = state.range(0) == 1;
  const bool warm = state.range(1) == 1;
  auto record = vey_common::isolation::record::StuckRecord::make([] {}, 1s).value();
  auto tree = SpawnTree<Unit>::make(record.recorded(), "pipeline",
                                    [](SpawnTreeNode) -> std::expected<Unit, int> { return Unit{}; })
                  .value();
  bench::MesaCacheFolders folders("vey-pipeline-bench");
  std::size_t workers = 0;
  std::size_t jobs_built = 0;
  // The renderer's own jobs, with its passes' layouts (a driver may crash on a pipeline whose layout
  // lacks a binding its program uses), on a device of their own; the pool orders them as at a
  // start. Made untimed; the renderer lives while its jobs build, as in the program.
  const auto build = [&](bool timed) {
    const bench::PassBench s;
    std::vector<pipeline::PipelineJob> jobs;
    // A small sky: no job depends on its size.
    const auto renderer = renderer::Renderer::make(s.context, {bench::kWidth, bench::kHeight}, {64, 32}, jobs);
    if (!renderer) {
      state.SkipWithError("the renderer did not fit");
      return;
    }
    jobs_built = jobs.size();
    pipeline::SpawnOptions options;
    if (one_worker) options.processors = 2;
    if (timed) state.ResumeTiming();
    auto pool = pipeline::spawn(tree.root(), std::move(jobs), s.device, std::nullopt, options).value();
    workers = pool.workers();
    std::optional<pipeline::Outcome> outcome;
    while (!(outcome = pool.try_join())) std::this_thread::sleep_for(100us);
    if (timed) state.PauseTiming();
    if (!*outcome) state.SkipWithError("a pipeline failed");
  };
  folders.iterate(state, warm, build);
  state.counters["workers"] = static_cast<double>(workers);
  state.counters["jobs"] = static_cast<double>(jobs_built);
  tree.finish_dropping(5s);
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
