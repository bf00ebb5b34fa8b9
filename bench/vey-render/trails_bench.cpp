// The trail pool's four kernels for 20,000 missile rows on the machine's Vulkan device, frame
// after frame with the render time one tick on each time: recorded, submitted and waited for.
// `TrailReference` runs the same frames through the CPU model of the kernels on one core, so the
// ratio of the two is the pass's cost against its one-core model (run with LP_NUM_THREADS set to
// the lavapipe threads to compare); `TrailDispatchFloor` is the same frame for one missile row, the
// fixed cost of four dependent dispatches. `trails_ms` is the pass's GPU time from its timestamps;
// `threads_cpu_us` the CPU time of all the process's threads a frame, lavapipe's workers included.
//
// FIXME: still above the goal of at most 1×. With `free` and `want` run side by side as `sweep`
// (three dispatches that run a frame rather than four), interleaved with the five-kernel build on
// a machine at a load of 30 to 42 on 8 cores (medians of 5): at LP_NUM_THREADS=8 1.26× and 4.63×
// before, 2.03× and 1.42× after (trails_ms 2.3 and 3.1 ms before, 3.7 and 3.3 after); at 2 2.92×
// and 1.80× before, 1.92× and 1.72× after (trails_ms 5.6 and 7.9 → 3.9 and 3.0, threads_cpu_us
// 5,811 and 5,625 → 4,409 and 3,931). The reference itself ran at 2.2 to 4.1 ms, and the floor
// alone is 0.2 to 0.5× of it: the machine's load, not the kernels, sets most of the spread. Of the work, `step` takes about half (18,000 rings, each a
// cache miss on its joint rows) and the freeing a third (the stray-word check of every free ring
// below P, 65,536 here); lavapipe loads every word of every invocation on its own, bounds-checked.
// Tried and not kept: `admit` run by the last workgroup of `want` (a finished-workgroup count, the
// shared buffers made coherent): in interleaved runs at loads of 9 to 25 its floor was 0.38–0.80×
// the model against 0.32–0.96× before, and `TrailKernels` 1.50–3.49× against 0.88–2.19×, no gain
// beside the machine's noise.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <random>
#include <vector>

#include "bench/vey-render/bench_device.hpp"
#include "bench/vey-render/stage_times.hpp"
#include "vey-render/src/quality/tuning.hpp"
#include "vey-render/src/smoke/trails/pass.hpp"
#include "vey-render/tests/reference/trails_reference.hpp"

namespace trails_bench {

using namespace vey_render;
using namespace vey_render::bench;
namespace sc = vey_shader_common;
using smoke::trails::reference::TrailModel;

constexpr std::uint32_t kTick = 5000;
constexpr std::uint32_t kMissiles = 20000;

struct TrailScene {
  std::vector<sc::MissileRow> missiles;
  std::vector<sc::ChainRow> chains;
  std::vector<sc::KindRow> kinds;
  sc::View view{};
  std::array<std::uint32_t, 32> smoke{};
};

// Missiles all over the view from 200 m to 6 km, most boosting, some cruising and a few spent.
TrailScene trail_scene(std::uint32_t count) {
  TrailScene s;
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  s.view = sc::View::make({0, 0, 0}, sc::vec4(0, 0, 0, 1), kTick, 0.0f, 1.2f, float(kWidth), float(kHeight), 0.5f);
  s.smoke = quality::Tuning::defaults().trail;
  sc::ChainRow chain{};
  chain.flight.boost_acceleration = 200.0f;
  chain.flight.cruise_acceleration = 50.0f;
  chain.flight.rise_acceleration = 20.0f;
  chain.kind_word = 1;
  s.chains = {chain};
  sc::KindRow kind{};
  kind.centre = {0.5f, 0.0f, 0.0f};
  kind.radius = 2.0f;
  s.kinds = {kind};
  for (std::uint32_t i = 0; i < count; ++i) {
    const float depth = 200.0f + 5800.0f * std::abs(u(rng));
    sc::MissileRow m{};
    m.position = {int(u(rng) * depth * 0.6f * 128), int(u(rng) * depth * 0.35f * 128), int(-depth * 128)};
    m.row_tick = kTick;
    m.velocity = sc::float3_of(sc::vec3(u(rng), u(rng), u(rng)) * 250.0f);
    m.phase = i % 10 == 9 ? 4u : (i % 10 == 8 ? 2u : 1u);
    m.start_tick = kTick - 40;
    m.chain_word = 1;
    s.missiles.push_back(m);
  }
  return s;
}

// Microseconds of CPU time that every thread of the process has used so far: with lavapipe, the
// driver's worker threads are the GPU.
double process_cpu_us() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto us = [](const timeval& t) { return double(t.tv_sec) * 1e6 + double(t.tv_usec); };
  return us(u.ru_utime) + us(u.ru_stime);
}

template <class T>
vk::Buffer table(const vk::Device& device, const std::vector<T>& rows) {
  vk::Buffer b = device.create_buffer({"table", std::max<std::uint64_t>(sizeof(T), rows.size() * sizeof(T)),
                                       vk::BufferUsage::kStorage | vk::BufferUsage::kCopyDst});
  device.queue().write_buffer(b, 0, std::as_bytes(std::span(rows)));
  return b;
}

void trail_kernels(benchmark::State& state, std::uint32_t count) {
  PassBench s;
  const auto& context = s.context;
  std::vector<pipeline::PipelineJob> jobs;
  auto pass = *smoke::trails::TrailsPass::make(context, jobs);
  s.build(jobs);
  TrailScene scene = trail_scene(count);
  const auto& d = s.device;
  auto trails = *smoke::trails::SceneTrails::make(context);
  auto missiles = table(d, scene.missiles), chains = table(d, scene.chains), kinds = table(d, scene.kinds);
  const smoke::trails::MirrorTables tables{missiles, chains, kinds, count};
  auto timing = *timing::ViewTiming::open(context);
  std::uint32_t tick = kTick;
  const auto frame = [&] {
    scene.view.tick = tick;
    auto encoder = d.create_command_encoder();
    pass.record(context, encoder, trails, tables, {tick, 0.0f}, scene.view, scene.smoke, timing ? &*timing : nullptr);
    if (timing) timing->resolve(encoder);
    d.queue().submit(encoder.finish());
    d.poll(vk::Wait::yes);
    ++tick;
  };
  for (int i = 0; i < 3; ++i) frame();
  if (timing) std::ignore = timing->arrived(d.timestamp_period());
  const double cpu_before = process_cpu_us();
  for (auto _ : state) frame();
  state.counters["threads_cpu_us"] = (process_cpu_us() - cpu_before) / double(state.iterations());
  stage_counters(state, d, timing ? &*timing : nullptr, frame, {{"trails_ms", quality::Stage::Trails}});
  state.counters["rings"] = trails.live_rings();
}
void TrailKernels(benchmark::State& state) { trail_kernels(state, kMissiles); }
BENCHMARK(TrailKernels)->Unit(benchmark::kMicrosecond);

// The floor under `TrailKernels`: the same four dispatches for one missile row.
void TrailDispatchFloor(benchmark::State& state) { trail_kernels(state, 1); }
BENCHMARK(TrailDispatchFloor)->Unit(benchmark::kMicrosecond);

void TrailReference(benchmark::State& state) {
  TrailScene scene = trail_scene(kMissiles);
  TrailModel model;
  std::uint32_t tick = kTick;
  // As many rings as the GPU's pool holds: twice the rows, padded to a power of two.
  const auto rings = static_cast<std::uint32_t>(gpu_tables::padded_rows(2 * kMissiles));
  const auto frame = [&] {
    scene.view.tick = tick;
    model.frame({scene.missiles, scene.chains, scene.kinds}, {tick, 0.0f}, rings, kMissiles, scene.smoke, scene.view);
    ++tick;
  };
  for (int i = 0; i < 3; ++i) frame();
  for (auto _ : state) frame();
  benchmark::DoNotOptimize(model.counts);
}
BENCHMARK(TrailReference)->Unit(benchmark::kMicrosecond);

}  // namespace trails_bench
