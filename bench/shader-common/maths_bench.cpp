// Missile guidance, ship placement and the sky projection over many items, single-threaded, and
// the missile catch-up of a rejoin on the data-parallel pool.
// The stepping loops allocate nothing: every state lives in vectors built before timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "shader-common/src/missile.hpp"
#include "shader-common/src/post.hpp"
#include "shader-common/src/view.hpp"
#include "vey-common/src/isolation/parallel_pool.hpp"
#include "vey-common/src/parallel/pool.hpp"

namespace vey_shader_common {
namespace {

MissileFlight flight() {
  MissileFlight f{};
  f.boost_s = 2.0f;
  f.boost_acceleration = 80.0f;
  f.cruise_acceleration = 40.0f;
  f.cruise_lateral_limit = 30.0f;
  f.cruise_gain = 3.0f;
  f.terminal_range_m = 800.0f;
  f.drag = 0.1f;
  f.fuze_m = 8.0f;
  f.lifetime_s = 60.0f;
  f.spent_grace_s = 2.0f;
  f.eject_mps = 20.0f;
  f.rise_s = 0.5f;
  f.rise_acceleration = 20.0f;
  f.null_time_constant_s = 1.0f;
  return f;
}

struct Salvo {
  std::vector<MissileState> missiles;
  std::vector<LaunchState> launchers;
  std::vector<TargetMotion> targets;
};

// Missiles launched from ships spread over 20 km, each at a target 5–15 km away; stepping them
// runs the rise, the boost beside the launcher (wrap burn and shield filter) and the cruise.
Salvo salvo(int count) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> spread(-1280000, 1280000);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  Salvo s;
  const MissileFlight f = flight();
  for (int i = 0; i < count; ++i) {
    MotionSegment ship{*Orientation::round(vec4(0, 0, 0, 1)), {spread(rng), spread(rng), spread(rng)}, {1280, 0, 0},
                       {}, {0, 0, 200}, {}};
    const LaunchCell cell{float3_of(vec3(unit(rng) * 5, 2, unit(rng) * 5)), float3_of(vec3(0, 1, 0))};
    auto launched = launch(0, ship, 0, cell, vec3(40, 10, 12), f, 3000.0f, vec4(0, 0, 1, 0));
    s.missiles.push_back(launched->first);
    s.launchers.push_back(launched->second);
    MotionSegment target{*Orientation::round(vec4(0, 0, 0, 1)),
                         {ship.position.x + 1280000, ship.position.y - 640000, ship.position.z},
                         {-3000, 1000, 0},
                         {},
                         {},
                         {}};
    s.targets.push_back(TargetMotion{0, target});
  }
  return s;
}

// A rejoin's catch-up: 2,000 missiles flown 60 ticks, one thread.
void BM_MissileCatchUp(benchmark::State& state) {
  const int count = 2000, ticks = 60;
  const Salvo start = salvo(count);
  const MissileFlight f = flight();
  Salvo s = start;
  for (auto _ : state) {
    state.PauseTiming();
    s.missiles = start.missiles;
    state.ResumeTiming();
    for (uint tick = 1; tick <= uint(ticks); ++tick) {
      for (int i = 0; i < count; ++i) {
        bool shaped = false;
        const bool failed = missile_step(s.missiles[i], f, true, s.targets[i], tick <= 50u, s.launchers[i], tick, shaped);
        benchmark::DoNotOptimize(failed);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * count * ticks);
  state.SetLabel("items = missile-ticks");
}
BENCHMARK(BM_MissileCatchUp)->Unit(benchmark::kMillisecond);

// The same catch-up as a rejoin runs it: each missile flown its 60 ticks as one item of the
// process's data-parallel pool (one worker per logical processor). Wall time is what a frame waits.
void BM_MissileCatchUpOnPool(benchmark::State& state) {
  const int count = 2000, ticks = 60;
  if (vey_common::parallel::Pool::global() == nullptr && !vey_common::isolation::build_parallel_pool(0)) {
    state.SkipWithError("the data-parallel pool could not be built");
    return;
  }
  vey_common::parallel::Pool& pool = *vey_common::parallel::Pool::global();
  const Salvo start = salvo(count);
  const MissileFlight f = flight();
  Salvo s = start;
  for (auto _ : state) {
    state.PauseTiming();
    s.missiles = start.missiles;
    state.ResumeTiming();
    pool.parallel_for(std::size_t(count), [&](std::size_t i) {
      for (uint tick = 1; tick <= uint(ticks); ++tick) {
        bool shaped = false;
        const bool failed = missile_step(s.missiles[i], f, true, s.targets[i], tick <= 50u, s.launchers[i], tick, shaped);
        benchmark::DoNotOptimize(failed);
      }
    });
  }
  state.SetItemsProcessed(state.iterations() * count * ticks);
  state.SetLabel("items = missile-ticks, " + std::to_string(pool.threads()) + " workers");
}
BENCHMARK(BM_MissileCatchUpOnPool)->Unit(benchmark::kMillisecond)->UseRealTime();

// Steps in cruise alone (no launcher in the way).
void BM_MissileCruiseStep(benchmark::State& state) {
  const int count = 2000;
  Salvo s = salvo(count);
  const MissileFlight f = flight();
  for (auto& m : s.missiles) m.phase = kPhaseCruise;
  uint tick = 100;
  for (auto _ : state) {
    ++tick;
    for (int i = 0; i < count; ++i) {
      bool shaped = false;
      benchmark::DoNotOptimize(missile_step(s.missiles[i], f, true, s.targets[i], false, s.launchers[i], tick, shaped));
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_MissileCruiseStep);

void BM_MotionSegmentAt(benchmark::State& state) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> v(-65535, 65535), w(-4095, 4095);
  std::vector<MotionSegment> segments;
  for (int i = 0; i < 1024; ++i) {
    segments.push_back(MotionSegment{*Orientation::round(vec4(0.5f, 0.5f, 0.5f, 0.5f)), {}, {v(rng), v(rng), v(rng)},
                                     {v(rng), v(rng), v(rng)}, {w(rng), w(rng), w(rng)}, {w(rng), w(rng), w(rng)}});
  }
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.001f;
    for (const MotionSegment& s : segments) benchmark::DoNotOptimize(s.at(t));
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(segments.size()));
}
BENCHMARK(BM_MotionSegmentAt);

// The drawn place of many ships in one frame, as CPU picking and labels need it.
void BM_ShipPlace(benchmark::State& state) {
  std::mt19937 rng(4);
  std::uniform_int_distribution<int> v(-65535, 65535), w(-4095, 4095);
  std::vector<ShipRow> rows;
  for (int i = 0; i < 4096; ++i) {
    const MotionSegment seg{*Orientation::round(vec4(0, 0.6f, 0, 0.8f)), {v(rng), v(rng), v(rng)}, {v(rng), 0, v(rng)},
                            {v(rng), 0, 0}, {0, w(rng), 0}, {}};
    ShipRow row = next_row(std::nullopt, 100, seg, 0, 0, 0.0f, 100);
    row.smoothing_tick = 100;
    row.smoothing_offset = float3_of(vec3(3, -2, 1));
    rows.push_back(row);
  }
  uint tick = 101;
  for (auto _ : state) {
    for (const ShipRow& row : rows) benchmark::DoNotOptimize(pose(ship_place(row, tick, 0.5f), GridPos{}));
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(rows.size()));
}
BENCHMARK(BM_ShipPlace);

void BM_SkyHarmonics2048x1024(benchmark::State& state) {
  std::vector<std::uint32_t> texels(2048u * 1024u);
  std::mt19937 rng(5);
  for (auto& t : texels) t = rng() & 0x7FDFFBFFu;  // the top exponent bit clear: finite values
  for (auto _ : state) benchmark::DoNotOptimize(sky::sh_project(texels, 2048, 1024));
  state.SetItemsProcessed(state.iterations() * std::int64_t(texels.size()));
}
BENCHMARK(BM_SkyHarmonics2048x1024)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vey_shader_common
