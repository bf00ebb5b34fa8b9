// The missile mirror's step and recording, each against its peer in this one program:
//   MissileStep            2,000 missile rows stepped 8 ticks by the missile pass on the GPU (one
//                          frame's whole plan, submitted and waited for), against
//   MissileStepReference   the same 2,000 × 8 steps by the catch-up's step (`LiveChain::fly`) on
//                          one core. Goal: at most 1.0× with LP_NUM_THREADS=8; report it at 2 too.
//   MissileStepFloor       the same frames for one missile: the submission, the wait and the
//                          dispatches' wake of every lavapipe thread, with no rows to step.
//   MissileRecord          the CPU time of `MissilePass::record` for a frame of 8 steps with one
//                          upload list of 200 rows, against
//   MissileRecordBare      a bare loop on the Vulkan layer recording the same dispatches and
//                          writes (the same pipelines, buffers and groups made by hand). Goal ≤ 2×.
// Both step benchmarks run the same fixed number of frames from the same start, so they take the
// same steps: left to choose its own count, each would step its missiles a different distance into
// their flight, and a missile's step costs differ with its phase (a spent one only coasts). The
// missiles cruise for the whole run: fuel to spare, their target far beyond terminal range.
// Run: LP_NUM_THREADS=8 vey_render_bench --benchmark_filter='Missile' (and again with 2).
// On a quiet machine (load 1-6, medians of 5, two sets of runs) the goal of 1× is met: 0.60× and
// 0.55× at LP_NUM_THREADS=8 (633 against 1,054 µs, 690 against 1,253), 0.73× and 0.96× at 2 (907
// against 1,239, 914 against 951). One dispatch a frame (the volley sums taken by the step
// dispatch's last workgroup). Medians of 5 on the shared machine, at LP_NUM_THREADS=8: 3.53×
// (1,954 against 553 µs, load 34) and 1.03× (1,220 against 1,184 µs, load 32, the reference's
// own CPU time 930 µs); at 2: 1.24× (1,352 against 1,089 µs, its CPU time 609 µs, load 22).
// Earlier: 1.5× to 2.4× at 8 threads and 1.8× to 3.4× at 2 at loads of 30 to 42. The reference's
// wall time itself swings with the load. `MissileStepFloor`, a submission and one dispatch with no
// row to step, is 0.39× to 0.89× the reference at 8 threads and 0.39× at 2. The stepping costs more
// CPU than the reference's one core: all_threads_cpu_us less the floor's is 840 and 1,110 µs at 8
// threads and 810 µs at 2, against the reference's 553, 930 and 609 µs of CPU, so on a machine
// with no idle core the goal is out of reach whatever the dispatches: read the ratio on a quiet one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench/vey-render/bench_device.hpp"
#include "protocol/src/live_chain.hpp"
#include "shader-common/tests/flight_fixture.hpp"
#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/missiles/mirror.hpp"
#include "vey-render/src/missiles/pass.hpp"
#include "vey-render/src/renderer/scene_parts.hpp"
#include "vey-render/src/scene/scene.hpp"

namespace {

using namespace vey_render;
namespace proto = vey_protocol;
namespace sc = vey_shader_common;

const assets::KindTables kNoInstalledTables{};
constexpr std::uint32_t kSalvos = 40;
constexpr std::uint32_t kPerSalvo = 50;  // 2,000 rows
constexpr proto::Tick kStart = 1000;
// Frames of 8 steps a run: 100 s of flight.
constexpr std::int64_t kStepFrames = 250;

proto::Ranged<proto::AboveZero> above(float v) { return *proto::Ranged<proto::AboveZero>::make(v); }

sc::MotionSegment target_segment() {
  sc::MotionSegment s{};
  s.orientation = *sc::Orientation::round(sc::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  s.position = sc::GridPos{12'800'000, 6400, -3200};  // 100 km out
  s.velocity = sc::Fixed<sc::ShipVelocity>(-2000, 320, 0);
  s.acceleration = sc::Fixed<sc::ShipAcceleration>(900, 0, 200);
  return s;
}

sc::MissileState member_state(std::uint32_t i) {
  sc::MissileState m{};
  m.phase = sc::kPhaseCruise;
  m.position = sc::GridPos{static_cast<int>(i % 100) * 640, static_cast<int>(i / 100) * 640, 0};
  m.velocity = sc::float3_of(sc::vec3(150.0f + float(i % 13), 20.0f, -40.0f));
  m.fuel = 20000.0f;  // a run burns at most 80 m/s² × 100 s
  m.launch_tick = static_cast<std::uint32_t>(kStart - 100);
  m.expiry_tick = static_cast<std::uint32_t>(kStart + 100000);
  return m;
}

// A scene holding 2,000 cruising missiles in 40 salvos at one accelerating ship, uploaded.
struct MirrorRig {
  bench::PassBench s;
  pass::Jobs jobs;
  missiles::MissilePass pass = *missiles::MissilePass::make(s.context, jobs);
  scene::SceneHandle handle{*scene::Scene::open(
      s.context, nullptr, [](const proto::AssetName&) { return std::nullopt; }, vey_render::renderer::scene_parts())};
  proto::Tick tick = kStart;

  // `salvos` salvos of `per_salvo` missiles each.
  explicit MirrorRig(std::uint32_t salvos = kSalvos, std::uint32_t per_salvo = kPerSalvo) {
    // A refused command would leave a loop measuring less than it claims: it ends the program.
    s.device.on_uncaptured_error([](const vk::GpuError& e) {
      std::fprintf(stderr, "missiles_bench: GPU error: %s\n", e.description.c_str());
      std::abort();
    });
    s.build(jobs);
    scene::SceneChanges changes;
    changes.push_back(scene::ClassWeapons{
        proto::Launcher{1, 5.0f, above(1.0f), *proto::NonZeroU16::make(8), above(1.0f), sc::testing::test_flight()},
        std::nullopt, std::nullopt, proto::ClassId{0}});
    for (const std::uint64_t id : {1u, 7u}) {
      changes.push_back(scene::ShipAppeared{proto::ShipAppears{*proto::ShipId::make(id), proto::ClassId{0},
                                                               proto::Team::Alpha, proto::owner::Station{},
                                                               *proto::NonZeroU16::make(1)}});
      changes.push_back(scene::ShipMoved{*proto::ShipId::make(id), kStart - 10, {kStart - 10, target_segment()}});
    }
    for (std::uint32_t c = 0; c < salvos; ++c) {
      const std::uint64_t first = 1000 + std::uint64_t{c} * kPerSalvo;
      const proto::Launch launch{*proto::ShipId::make(1), *proto::MissileIdBlock::make(first, per_salvo),
                                 *proto::ShipId::make(7), kStart - 100, 0, 0, *proto::Direction::of(0.0f, 0.0f, 1.0f),
                                 false};
      changes.push_back(scene::ChainLaunched{scene::SceneChain{.kind = scene::SceneChain::Kind::Launched,
                                                               .freeze = std::nullopt,
                                                               .chain = proto::LaunchChain{launch, std::nullopt},
                                                               .tick = kStart - 100,
                                                               .class_id = proto::ClassId{0},
                                                               .team = proto::Team::Alpha,
                                                               .target = *proto::ShipId::make(7)}});
      for (std::uint32_t k = 0; k < per_salvo; ++k) changes.push_back(flying(first, first + k, kStart));
    }
    (void)scene::apply(handle, s.context, static_cast<std::uint32_t>(kStart), 0.0f, changes, {}, kNoInstalledTables);
    frame(kStart, true);
  }

  static scene::SceneChange flying(std::uint64_t chain, std::uint64_t id, proto::Tick at) {
    return scene::VolleyFlying{scene::Flying{.freeze = std::nullopt, .launcher = std::nullopt,
                                             .state = member_state(static_cast<std::uint32_t>(id - 1000)),
                                             .missile = *proto::MissileId::make(id),
                                             .chain = *proto::MissileId::make(chain),
                                             .target = *proto::ShipId::make(7), .at = at,
                                             .class_id = proto::ClassId{0}, .team = proto::Team::Alpha,
                                             .launch_tick = static_cast<std::uint32_t>(kStart - 100)}};
  }

  // One frame at `render`: recorded, and when `submit`, submitted and waited for.
  void frame(proto::Tick render, bool submit) {
    const auto ready = pass.kernels();
    auto encoder = s.device.create_command_encoder("frame");
    auto& scene = *handle.scene();
    (void)pass.record(s.context, encoder, &*ready, scene.part<vey_render::missiles::Mirror>(), scene.ship_table().get(),
                      view::RenderTime{render, 0.0f}, nullptr);
    if (submit) {
      s.device.queue().submit(encoder.finish());
      s.device.poll(vk::Wait::yes);
    }
  }
};

// The CPU time of the whole process (the GPU's worker threads included), in seconds.
double process_cpu_s() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void missile_step(benchmark::State& state, std::uint32_t salvos, std::uint32_t per_salvo) {
  MirrorRig rig(salvos, per_salvo);
  const double cpu_before = process_cpu_s();
  for (auto _ : state) {
    rig.tick += 8;
    rig.frame(rig.tick, true);
  }
  state.counters["rows"] = salvos * per_salvo;
  // The work of every thread, which the wall time hides on a machine shared with other work.
  state.counters["all_threads_cpu_us"] =
      benchmark::Counter((process_cpu_s() - cpu_before) * 1e6, benchmark::Counter::kAvgIterations);
}
void MissileStep(benchmark::State& state) { missile_step(state, kSalvos, kPerSalvo); }
BENCHMARK(MissileStep)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(kStepFrames);

// The floor under `MissileStep`: the same frames for one salvo of one missile, the fixed cost of
// a frame's submission and its dispatches.
void MissileStepFloor(benchmark::State& state) { missile_step(state, 1, 1); }
BENCHMARK(MissileStepFloor)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(kStepFrames);

void MissileStepReference(benchmark::State& state) {
  const sc::MissileFlight flight = sc::testing::test_flight();
  std::vector<sc::MissileState> states;
  for (std::uint32_t i = 0; i < kSalvos * kPerSalvo; ++i) states.push_back(member_state(i));
  const proto::LiveChain chain{std::nullopt};
  const std::optional<sc::TargetMotion> target = sc::TargetMotion{kStart - 10, target_segment()};
  std::optional<sc::LaunchState> none;
  std::uint32_t tick = kStart;
  for (auto _ : state) {
    for (std::uint32_t t = 0; t < 8; ++t) {
      ++tick;
      for (sc::MissileState& m : states) benchmark::DoNotOptimize(chain.fly(m, flight, none, target, tick));
    }
  }
}
BENCHMARK(MissileStepReference)->Unit(benchmark::kMicrosecond)->Iterations(kStepFrames);

// 200 members handed over again each frame: one upload list of 200 rows in the frame's first step.
void queue_uploads(MirrorRig& rig) {
  scene::SceneChanges changes;
  for (std::uint32_t k = 0; k < 200; ++k) changes.push_back(MirrorRig::flying(1000 + k / kPerSalvo * kPerSalvo, 1000 + k, rig.tick + 1));
  (void)scene::apply(rig.handle, rig.s.context, static_cast<std::uint32_t>(rig.tick), 0.0f, changes, {}, kNoInstalledTables);
}

// A recorded frame's end, outside the timing: the encoder is dropped unsubmitted, and its queued
// writes (the frame's params and upload rows) go out alone and are waited for, as every frame of
// the renderer ends in a submission and a poll. Without it each frame's upload buffers and staging
// wait for a submission that never comes, and a long run holds thousands of them.
void end_frame(MirrorRig& rig) {
  rig.s.device.queue().submit();
  rig.s.device.poll(vk::Wait::yes);
}

void MissileRecord(benchmark::State& state) {
  MirrorRig rig;
  for (auto _ : state) {
    state.PauseTiming();
    end_frame(rig);
    rig.tick += 8;
    queue_uploads(rig);
    state.ResumeTiming();
    rig.frame(rig.tick, false);
  }
}
BENCHMARK(MissileRecord)->Unit(benchmark::kMicrosecond);

// The same commands on the layer alone: a params write, three groups, one upload buffer of 200
// rows with its group and dispatch, one step dispatch taking the frame's 8 steps and the volley
// sums (the pass folds steps with nothing uploaded between them into one, and the sums into the
// last), then the latches pass, empty without a firing.
void MissileRecordBare(benchmark::State& state) {
  MirrorRig rig;
  auto& mirror = rig.handle.scene()->part<vey_render::missiles::Mirror>();
  const auto ready = *rig.pass.kernels();
  // The pass's own layouts: a group on any other is refused by the pipeline, and nothing is recorded.
  const auto& layouts = rig.pass.layouts();
  const std::uint64_t stride = missiles::params_stride(256);
  std::vector<std::byte> params(9 * stride);
  const vk::Buffer step_groups = rig.s.device.create_buffer({"missile step groups", 4, vk::BufferUsage::kStorage});
  std::vector<sc::MissileUpload> uploads(200);
  for (std::uint32_t i = 0; i < uploads.size(); ++i) uploads[i] = {sc::missile_row(member_state(i), 0, 1), i, {}};
  for (auto _ : state) {
    state.PauseTiming();
    end_frame(rig);
    state.ResumeTiming();
    auto encoder = rig.s.device.create_command_encoder("frame");
    rig.s.device.queue().write_buffer(mirror.params().get(), 0, params);
    const auto group = binding::group(rig.s.device, "missile mirror", layouts.mirror,
                                      {binding::range(mirror.params().get(), 0, 32), binding::whole(mirror.missile_table().get()),
                                       binding::whole(mirror.chain_table().get()), binding::whole(mirror.member_table().get()),
                                       binding::whole(mirror.volley_sums().get()), binding::whole(step_groups)});
    const auto latch = binding::group(rig.s.device, "round latch", layouts.latch,
                                      {binding::range(mirror.params().get(), 0, 32), binding::whole(mirror.firing_table().get()),
                                       binding::whole(mirror.missile_table().get()), binding::whole(mirror.round_latches().get())});
    const auto ships = binding::group(rig.s.device, "mirror ships", layouts.ships,
                                      {binding::whole(rig.handle.scene()->ship_table().get())});
    benchmark::DoNotOptimize(latch);
    auto pass = encoder.begin_compute_pass("missile mirror");
    auto buffer = *binding::holding(rig.s.context, "mirror uploads", vk::BufferUsage::kStorage | vk::BufferUsage::kCopyDst,
                                    memory::Subsystem::Mesh, std::as_bytes(std::span(uploads)));
    const auto upload = binding::group(rig.s.device, "mirror uploads", layouts.uploads,
                                       {binding::whole(buffer.get()), binding::whole(mirror.missile_table().get())});
    pass.set_pipeline(ready[missiles::Kernel::upload_missiles]);
    pass.set_bind_group(0, upload);
    pass.dispatch(4);
    const std::array step_offsets{static_cast<std::uint32_t>(7 * stride)};
    pass.set_pipeline(ready[missiles::Kernel::step]);
    pass.set_bind_group(0, group, step_offsets);
    pass.set_bind_group(1, ships);
    pass.dispatch(32);
    pass.end();
    auto second = encoder.begin_compute_pass("volley sums and round latches");
    second.end();
    benchmark::DoNotOptimize(encoder);
  }
}
BENCHMARK(MissileRecordBare)->Unit(benchmark::kMicrosecond);

}  // namespace
