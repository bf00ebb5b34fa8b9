// The time lavapipe takes to make one named compute pipeline and run its first dispatch (when it
// compiles the code), on a fresh device, with Mesa's shader cache cold (a new, empty cache folder
// each time) and warm (a folder that one build of the same pipeline filled).
//
// The four slowest kernels of a cold first start, beside `finish` (the overlay's smallest kernel),
// the floor every figure is read against. Each repetition makes its own device (outside the
// timing) and draws once on `vk::WarmUp`'s placeholders, as the helpers that compile ahead do;
// there is no VkPipelineCache, so Mesa's cache is the only one. Pin the program to two cores: the
// compile runs on the device's one queue thread.
//
//   taskset -c 6,7 build/bench/vey-render/vey_render_bench --benchmark_filter=KernelCompile
//       --benchmark_repetitions=5 --benchmark_report_aggregates_only=true   (one command line)
//
// Medians of 5 on two pinned cores (load 4-7), before → after the four kernels were reworked, cold
// (× finish in the same run) and warm:
//
//   kernel         cold                          warm
//   tiles::tiles   38.6 s → 12.3 s  (98 → 26 ×)   220 → 136 ms
//   ship_marks     20.9 s → 2.8 s   (53 → 5.9 ×)  148 → 66 ms
//   item_marks     16.0 s → 1.9 s   (41 → 3.9 ×)   88 → 35 ms
//   label_text      9.2 s → 4.5 s   (23 → 9.4 ×)   88 → 70 ms
//   finish         0.39 / 0.48 s                  8.2 / 8.3 ms
//
// Most of LLVM's samples (perf) were in building the coroutine lavapipe makes of every compute
// kernel and in dominator work, which grow with the kernel's blocks: an atomic or a store to an
// address that differs by lane adds several, and a kernel that inlined `emit` at 26 places paid
// for each.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bench/vey-render/bench_device.hpp"
#include "vey-render/src/overlay/pass.hpp"
#include "vey-render/src/pipeline/context.hpp"
#include "vey-render/src/smoke/sprites/pass.hpp"
#include "vey-render/src/vk/warm_up.hpp"

namespace {

using namespace vey_render;

struct NamedKernel {
  shader::Module module;
  std::string_view entry_point;
};

// The floor first; the order of the benchmark's first argument.
constexpr std::array<NamedKernel, 5> kKernels{{
    {shader::Module::overlay, "finish"},
    {shader::Module::smoke, "tiles::tiles"},
    {shader::Module::overlay, "ship_marks"},
    {shader::Module::overlay, "item_marks"},
    {shader::Module::overlay, "label_text"},
}};

// The job of `kernel` among its pass's jobs, made on `s`'s device: the pipeline with the layouts
// the pass gives it. None when the pass makes no job of that name.
std::optional<pipeline::PipelineJob> kernel_job(const bench::PassBench& s, const NamedKernel& kernel) {
  std::vector<pipeline::PipelineJob> jobs;
  if (kernel.module == shader::Module::smoke) {
    static_cast<void>(smoke::sprites::SpritesPass::make(s.context, jobs));
  } else {
    static_cast<void>(overlay::OverlayPass::make(s.context, jobs));
  }
  for (pipeline::PipelineJob& job : jobs) {
    if (job.label == kernel.entry_point) return std::move(job);
  }
  return std::nullopt;
}

// Builds the job's pipeline, dispatches it once and waits for the dispatch's end.
void compile_and_dispatch(const vk::Device& device, const pipeline::PipelineContext& context, vk::WarmUp& warm,
                          const pipeline::PipelineJob& job) {
  const pipeline::Built built = job.build(context);
  auto encoder = device.create_command_encoder("compile bench");
  std::visit([&](const auto& pipeline) { warm.record(encoder, pipeline, job.label); }, built);
  device.queue().submit(encoder.finish());
  vk::Buffer signal = device.create_buffer({"compile bench signal", 4, vk::BufferUsage::kMapRead});
  auto ended = std::make_shared<std::atomic<bool>>(false);
  signal.map_async(0, 4, [ended](vk::MapStatus) { ended->store(true); });
  while (!ended->load()) device.poll(vk::Wait::yes);
  signal.unmap();
}

// Arguments: the kernel (its index in `kKernels`), Mesa's cache (0 cold, 1 warm).
void KernelCompile(benchmark::State& state) {
  const NamedKernel& kernel = kKernels[static_cast<std::size_t>(state.range(0))];
  const bool warm_cache = state.range(1) == 1;
  state.SetLabel(std::string(kernel.entry_point));
  bench::MesaCacheFolders folders("vey-compile-bench");
  const auto once = [&](bool timed) {
    const bench::PassBench s;
    const std::optional<pipeline::PipelineJob> job = kernel_job(s, kernel);
    if (!job) {
      state.SkipWithError("the kernel's pass makes no job of its name");
      return;
    }
    const pipeline::PipelineContext context{s.device, std::make_shared<pipeline::ModuleSlots>(), std::nullopt};
    static_cast<void>(context.module(kernel.module));
    vk::WarmUp warm(s.device);
    if (timed) state.ResumeTiming();
    compile_and_dispatch(s.device, context, warm, *job);
    if (timed) state.PauseTiming();
  };
  folders.iterate(state, warm_cache, once);
}
BENCHMARK(KernelCompile)
    ->ArgNames({"kernel", "mesa_cache_warm"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
