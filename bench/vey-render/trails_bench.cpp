// The trail pool's four kernels for 20,000 missile rows on the machine's Vulkan device, frame
// after frame with the render time one tick on each time: recorded, submitted and waited for.
// `TrailReference` runs the same frames through the CPU model of the kernels on one core, so the
// ratio of the two is the pass's cost against its one-core model (run with LP_NUM_THREADS set to
// the lavapipe threads to compare); `TrailDispatchFloor` is the same frame for one missile row, the
// fixed cost of four dependent dispatches. `trails_ms` is the pass's GPU time from its timestamps;
// `threads_cpu_us` the CPU time of all the process's threads a frame, lavapipe's workers included.
//
// FIXME: still above the goal of at most 1× at 2 threads. Quiet machine with all of this in
// (medians of 5, load 2-4): 0.54× at 8 threads (2,235 against 4,114 µs) and 1.09× at 2 (4,555
// against 4,173); in an earlier pair of runs 0.57× and 1.80×, the reference at 4,371 and 2,691 µs.
// Interleaved runs against the build before the
// quarters, the spread sweep and the single stores (nine runs each, medians of 5, LP_NUM_THREADS=2
// on two cores, load 2.8 to 6.7 on 8): `TrailKernels` 5,516–7,702 µs (6,658 the runs' median)
// against 6,478–8,491 (7,197), lower in seven runs of nine; threads_cpu_us 7,220–9,140 (8,150)
// against 7,870–9,900 (8,700); 1.09–2.37× (1.58) against 1.43–2.01× (1.76), the reference itself
// moving from 2,586 to 5,079 µs between runs and the floor at 0.04–0.08×. On a quiet machine
// before them: 1.56× at 8 threads and 1.59× at 2 (threads_cpu_us 9,392 and 7,329). Each kernel
// dispatched alone a frame (its own submission and wait, two threads): `step` 4,110–4,360 µs of
// CPU time against 4,460–4,540 at a load of 4 to 5, the two overlapping at 6 to 7 (4,190–4,960
// against 3,560–5,150); `sweep` 3,690–4,710 against 3,010–4,690, no gain beside the noise;
// `admit` about 320, `assign` 90 (no want admitted).
// What the time is: lavapipe here loads a word of each invocation on its own, lane by lane, its
// buffer looked up and its bound checked (so a record is read as uvec4 quarters, one such walk for
// four words); it runs every line of a kernel whatever its branches, uniform ones too (`step` with
// every invocation returning at its first line cost 3,270 µs a frame, 1,590 once its duplicated
// append and reads went, against 250 for an empty kernel; `sweep` so 650 and 1,500, 540 and 1,280
// once its stores went to one a quarter); and it hands each thread one run of consecutive
// workgroups, so `sweep`'s 32 freeing workgroups, first in the dispatch, all fell to one thread
// (now spread among the wanting ones). The rest of `sweep` and of `step` is waiting for memory:
// the profile's hottest samples follow the first loads of the ring and joint rows. Left: the
// stray-word check of the 47,500 free rings reads 3.8 MB a frame, and a slot's missile words are
// read twice (its ring's owner check, its own keep); joint 1's time is read from its own row for
// the fade every frame; each wanting workgroup runs the freeing loop's body once with no
// invocation in it. Tried before and not kept: four owner slots a `sweep` invocation and four
// listed ring blocks a `step` workgroup (threads_cpu_us unchanged), and `admit` run by the last
// workgroup of `want` (no gain beside the machine's noise). Tried and not kept: the grid steps'
// float-to-int conversions (three a `step` invocation, four a wanting `sweep` one; lavapipe runs
// each lane by lane with range checks) done on the float's bits instead: interleaved, five runs a
// side (medians of 5, LP_NUM_THREADS=2 on two cores, load 4.6 to 15), `TrailKernels` 9,117–13,585
// µs (10,506 the runs' median) against 8,698–13,938 (9,722), lower in three runs of five;
// threads_cpu_us 10,193 against 10,181 (medians); 1.51–2.43× (2.01) against 1.49–2.69× (1.82), the
// reference at 5,175–6,351 µs: no gain beside the noise. The machine ran about twice as slow as in
// the quiet figures above throughout.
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
