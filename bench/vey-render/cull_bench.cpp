// The cull of one 1280×720 view of 10,000 ships, 1,000 rocks and 4,000 missiles on the machine's
// Vulkan device: the eleven kernels recorded, submitted and waited for, with the "cull" pass's GPU
// time from its timestamps. `LayerEmptyFrame` runs in the same program, so the ratio is the cull's
// cost in empty frames on this machine; `CullReference` is the CPU reference of the same view on
// one core. Run it with LP_NUM_THREADS=8 and =2 (`--benchmark_filter='LayerEmptyFrame|Cull'`).
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

#include "bench/vey-render/bench_device.hpp"
#include "vey-render/src/cull/pass.hpp"
#include "vey-render/tests/gpu/cull/cull_rig.hpp"
#include "vey-render/tests/gpu/cull/cull_scene.hpp"

namespace {

using namespace vey_render;
using namespace vey_render::bench;

constexpr cull::test::SceneSize kScene{10'000, 1'000, 4'000, 8, true};
// One object of each sort: every kernel runs one workgroup of next to no work, so what is left is
// the fixed cost of the pass's dispatches and barriers on this device.
constexpr cull::test::SceneSize kTinyScene{1, 1, 1, 1, true};

reference::CullInput bench_scene(const cull::test::SceneSize& size = kScene) {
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


void cull_view(benchmark::State& state, const cull::test::SceneSize& size) {
  PassBench s;
  const auto& context = s.context;
  std::vector<pipeline::PipelineJob> jobs;
  auto pass = *cull::CullPass::make(context, jobs);
  s.build(jobs);
  const auto kernels = *pass.kernels();
  const auto in = bench_scene(size);
  const cull::CullNeed need = cull::test::need_of(in);
  cull::test::CullBuffers buffers(s.device, in, need.entries);
  auto timing = *timing::ViewTiming::open(context);
  auto queue = s.device.queue();
  std::uint64_t tick = in.view.tick;
  const auto frame = [&] {
    if (!pass.prepare(context, need, buffers.mesh(in))) std::abort();
    auto encoder = s.device.create_command_encoder();
    const cull::CullView view{buffers.view, buffers.params, in.view, quality::Level{3}, {}, {},
                              timing ? &*timing : nullptr};
    pass.record(s.device, queue, encoder, kernels, view, buffers.mesh(in), buffers.scene(in), true, ++tick, 0.0f);
    pass.read_back(encoder);
    if (timing) timing->resolve(encoder);
    queue.submit(encoder.finish());
    s.device.poll(vk::Wait::yes);
    std::ignore = pass.drain_demand();
  };
  for (int i = 0; i < 10; ++i) frame();
  if (timing) std::ignore = timing->arrived(s.device.timestamp_period());
  // The device's threads' time too: the work of a frame apart from how well it spreads over threads.
  timespec c0{}, c1{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
  for (auto _ : state) frame();
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
  state.counters["cpu_all_ms"] = ((c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) / 1e6) / double(state.iterations());
  double cull_ms = 0, frames = 0;
  if (timing) {
    frame();
    for (const auto& [number, times] : timing->arrived(s.device.timestamp_period())) {
      cull_ms += std::chrono::duration<double, std::milli>(times[quality::Stage::Cull]).count();
      frames += 1;
    }
  }
  if (frames > 0) state.counters["cull_ms"] = cull_ms / frames;
}
void CullView(benchmark::State& state) { cull_view(state, kScene); }
BENCHMARK(CullView)->Unit(benchmark::kMicrosecond);

// The floor under `CullView`: the same chain of dispatches over a scene of three objects.
void CullDispatchFloor(benchmark::State& state) { cull_view(state, kTinyScene); }
BENCHMARK(CullDispatchFloor)->Unit(benchmark::kMicrosecond);

void CullReference(benchmark::State& state) {
  const auto in = bench_scene();
  for (auto _ : state) benchmark::DoNotOptimize(reference::cull_reference(in));
}
BENCHMARK(CullReference)->Unit(benchmark::kMicrosecond);

}  // namespace
