// The cull of one 1280×720 view of 10,000 ships, 1,000 rocks and 4,000 missiles on the machine's
// Vulkan device: the eleven kernels recorded, submitted and waited for, with the "cull" pass's GPU
// time from its timestamps. `LayerEmptyFrame` runs in the same program, so the ratio is the cull's
// cost in empty frames on this machine; `CullReference` is the CPU reference of the same view on
// one core. Run it with LP_NUM_THREADS=8 and =2 (`--benchmark_filter='LayerEmptyFrame|Cull'`).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <memory>
#include <vector>

#include "bench/support/median.hpp"
#include "bench/vey-render/bench_device.hpp"
#include "bench/vey-render/stage_times.hpp"
#include "vey-render/src/cull/pass.hpp"
#include "vey-render/tests/gpu/cull/cull_rig.hpp"
#include "vey-render/tests/gpu/cull/cull_scene.hpp"

namespace {

using namespace vey_render;
using namespace vey_render::bench;

constexpr cull::test::SceneSize kCullScene{10'000, 1'000, 4'000, 8, true};
// One object of each sort: every kernel runs one workgroup of next to no work, so what is left is
// the fixed cost of the pass's dispatches and barriers on this device.
constexpr cull::test::SceneSize kCullTinyScene{1, 1, 1, 1, true};

reference::CullInput bench_scene(const cull::test::SceneSize& size = kCullScene) {
  cull::test::SceneMaker maker(2024);
  auto in = maker.scene(size);
  in.view = vey_shader_common::View::make(in.view.origin, {0, 0, 0, 1}, in.view.tick, in.view.fraction, 1.0f,
                                          float(kWidth), float(kHeight), 0.5f);
  in.params = vey_shader_common::CullParams::make(in.view, size.ships, size.placed, size.missiles,
                                                  static_cast<std::uint32_t>(in.tiers.size()), 1.0f,
                                                  static_cast<std::uint32_t>(in.kinds.size() - 1));
  in.aim = {0.05f, 1, static_cast<std::uint32_t>(in.parts.size()), 0};
  return in;
}


// One view's cull set up as the renderer runs it, and one frame of it recorded, submitted and
// waited for.
struct CullFrame {
  explicit CullFrame(const cull::test::SceneSize& size)
      : pass(made_pass(s, jobs)), kernels(*pass.kernels()), in(bench_scene(size)), need(cull::test::need_of(in)),
        buffers(s.device, in, need.entries), tick(in.view.tick) {}

  static cull::CullPass made_pass(PassBench& s, std::vector<pipeline::PipelineJob>& jobs) {
    auto pass = *cull::CullPass::make(s.context, jobs);
    s.build(jobs);
    return pass;
  }

  void run(timing::ViewTiming* timing, const vk::QuerySet* kernel_times = nullptr) {
    if (!pass.prepare(s.context, need, buffers.mesh(in))) std::abort();
    auto encoder = s.device.create_command_encoder();
    const cull::CullView view{buffers.view, buffers.params, in.view, quality::Level{3}, {}, {}, timing, kernel_times};
    auto queue = s.device.queue();
    pass.record(s.device, queue, encoder, kernels, view, buffers.mesh(in), buffers.scene(in), true, ++tick, 0.0f);
    pass.read_back(encoder);
    if (timing) timing->resolve(encoder);
    if (kernel_times) encoder.resolve_query_set(*kernel_times, 0, kKernelSlots, resolved, 0);
    queue.submit(encoder.finish());
    s.device.poll(vk::Wait::yes);
    std::ignore = pass.drain_demand();
  }

  // The slots the last frame's kernels wrote, in nanoseconds (a kernel not run reads zero).
  std::vector<std::uint64_t> kernel_slots() {
    auto staging = s.device.create_buffer({"kernel times", kKernelSlots * 8, vk::BufferUsage::kMapRead | vk::BufferUsage::kCopyDst});
    auto encoder = s.device.create_command_encoder();
    encoder.copy_buffer_to_buffer(resolved, 0, staging, 0, kKernelSlots * 8);
    s.device.queue().submit(encoder.finish());
    bool mapped = false;
    staging.map_async(0, kKernelSlots * 8, [&](vk::MapStatus status) { mapped = status == vk::MapStatus::Success; });
    s.device.poll(vk::Wait::yes);
    if (!mapped) std::abort();
    const auto range = staging.mapped_range(0, kKernelSlots * 8);
    std::vector<std::uint64_t> slots(kKernelSlots);
    std::memcpy(slots.data(), range.data(), kKernelSlots * 8);
    staging.unmap();
    return slots;
  }

  static constexpr std::uint32_t kKernelSlots = 2 * 11;
  PassBench s;
  std::vector<pipeline::PipelineJob> jobs;
  cull::CullPass pass;
  cull::ReadyKernels kernels;
  reference::CullInput in;
  cull::CullNeed need;
  cull::test::CullBuffers buffers;
  std::uint64_t tick;
  vk::Buffer resolved = s.device.create_buffer({"kernel times", kKernelSlots * 8,
                                                vk::BufferUsage::kQueryResolve | vk::BufferUsage::kCopySrc});
};

void cull_view(benchmark::State& state, const cull::test::SceneSize& size) {
  CullFrame f(size);
  auto timing = *timing::ViewTiming::open(f.s.context);
  timing::ViewTiming* timed = timing ? &*timing : nullptr;
  for (int i = 0; i < 10; ++i) f.run(timed);
  if (timing) std::ignore = timing->arrived(f.s.device.timestamp_period());
  // The device's threads' time too: the work of a frame apart from how well it spreads over threads.
  timespec c0{}, c1{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
  for (auto _ : state) f.run(timed);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
  state.counters["cpu_all_ms"] = ((c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) / 1e6) / double(state.iterations());
  stage_counters(state, f.s.device, timed, [&] { f.run(timed); }, {{"cull_ms", quality::Stage::Cull}});
}
void CullView(benchmark::State& state) { cull_view(state, kCullScene); }
BENCHMARK(CullView)->Unit(benchmark::kMicrosecond);

// The floor under `CullView`: the same chain of dispatches over a scene of three objects.
void CullDispatchFloor(benchmark::State& state) { cull_view(state, kCullTinyScene); }
BENCHMARK(CullDispatchFloor)->Unit(benchmark::kMicrosecond);

// Where `CullView`'s time goes: each kernel in a pass of its own, its median time over the frames
// as a counter in milliseconds (the frame's time includes the passes' extra ends).
void cull_kernel_times(benchmark::State& state, const cull::test::SceneSize& size) {
  CullFrame f(size);
  const auto queries = f.s.device.create_query_set("kernel times", CullFrame::kKernelSlots);
  for (int i = 0; i < 10; ++i) f.run(nullptr, &queries);
  std::vector<std::vector<double>> times(CullFrame::kKernelSlots / 2);
  const double period = f.s.device.timestamp_period();
  for (auto _ : state) {
    f.run(nullptr, &queries);
    state.PauseTiming();
    const auto slots = f.kernel_slots();
    for (std::size_t k = 0; k < times.size(); ++k) {
      if (slots[2 * k] != 0) times[k].push_back(double(slots[2 * k + 1] - slots[2 * k]) * period / 1e6);
    }
    state.ResumeTiming();
  }
  using Set = kernels::KernelSet<cull::Kernel>;
  for (std::size_t k = 0; k < times.size(); ++k) {
    if (!times[k].empty()) state.counters[std::string(Set::kEntryPoints[k])] = vey_bench::median(times[k]);
  }
}
void CullKernelTimes(benchmark::State& state) { cull_kernel_times(state, kCullScene); }
BENCHMARK(CullKernelTimes)->Unit(benchmark::kMicrosecond);

// Each kernel's share of `CullDispatchFloor`: what `CullKernelTimes` pays per kernel before any
// object, so the difference of the two is the kernel's work on the scene's rows.
void CullKernelFloor(benchmark::State& state) { cull_kernel_times(state, kCullTinyScene); }
BENCHMARK(CullKernelFloor)->Unit(benchmark::kMicrosecond);

void CullReference(benchmark::State& state) {
  const auto in = bench_scene();
  for (auto _ : state) benchmark::DoNotOptimize(reference::cull_reference(in));
}
BENCHMARK(CullReference)->Unit(benchmark::kMicrosecond);

}  // namespace
