// The trail pool's four kernels for 20,000 missile rows on the machine's Vulkan device, frame
// after frame with the render time one tick on each time: recorded, submitted and waited for.
// `TrailReference` runs the same frames through the CPU model of the kernels on one core, so the
// ratio of the two is the pass's cost against its one-core model (run with LP_NUM_THREADS set to
// the lavapipe threads to compare); `TrailDispatchFloor` is the same frame for one missile row, the
// fixed cost of four dependent dispatches. `trails_ms` is the pass's GPU time from its timestamps;
// `threads_cpu_us` the CPU time of all the process's threads a frame, lavapipe's workers included.
//
// FIXME: still above the goal of at most 1×. Interleaved runs at a load of 22 to 35 on 8 cores
// (medians of 3): 1.74×, 1.83× and 2.02× at LP_NUM_THREADS=8 (trails_ms 3.9 to 5.1 ms) and 1.60×,
// 1.82× and 2.78× at 2, the reference itself at 2.2 to 4.9 ms and the floor at 0.3–0.4× of it. The
// kernels' own CPU time is above the model's: threads_cpu_us is 4,400 to 6,900 a frame against
// the floor's 900 to 1,200 and the reference's 2,100 to 3,200 on one core, so on a machine with
// no idle core no merge of dispatches reaches 1×. A profile of the process: 73% of its samples in
// lavapipe's compiled kernels, 15% in the system's wakes and sleeps of its workers. With `step`
// left out, threads_cpu_us fell from 5,600 and 4,900 to 3,400 and 2,400: `step` is about half
// (18,000 rings, each a cache miss on its joint rows); lavapipe loads every word of every
// invocation on its own, bounds-checked. Tried and not kept: four owner slots a `sweep`
// invocation and four listed ring blocks a `step` workgroup (79 and 71 workgroups rather than 313
// and 282): threads_cpu_us unchanged (5,300–7,100 both ways), 1.64–2.02× against 1.74–2.02× at 8
// threads and 1.63–3.06× against 1.60–2.78× at 2; `admit` run by the last workgroup of `want` (a
// finished-workgroup count, the shared buffers made coherent): `TrailKernels` 1.50–3.49× against
// 0.88–2.19× in interleaved runs at loads of 9 to 25, no gain beside the machine's noise.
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
