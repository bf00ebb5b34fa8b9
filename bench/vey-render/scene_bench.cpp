// `Scene::apply` of one frame's 500 changes (450 motions over 64 ships, 25 class weapons, 25 beam
// shots) on an open scene whose tables already hold its ships: the goal is under 1% of a 144 Hz
// frame (69 µs) and no allocation once warm ("allocs/apply"). The list is refilled outside the
// timing, since the picture writes it, not the scene.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/allocation_counter.hpp"
#include "vey-render/src/gpu/requirements.hpp"
#include "vey-render/src/renderer/scene_parts.hpp"
#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/instance.hpp"
#include "vey-render/src/scene/scene.hpp"

namespace {

// No model kind installed: the mirror's books find no kind.
const vey_render::assets::KindTables kNoTables{};

using namespace vey_render;
namespace vk = vey_render::vk;
namespace proto = vey_protocol;

constexpr std::uint64_t kShips = 64;

scene::SceneChange moved(std::uint64_t id, proto::Tick tick) {
  vey_shader_common::MotionSegment s{};
  s.orientation = *vey_shader_common::Orientation::round(vey_shader_common::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  s.position = {static_cast<int>(id * 1000 + tick % 50), 0, 0};
  s.velocity = {static_cast<int>(id), 0, 0};
  return scene::ShipMoved{*proto::ShipId::make(id), tick, {tick, s}};
}

void SceneApply500(benchmark::State& state) {
  auto instance = vk::Instance::create({.debug = false});
  auto adapter = instance->request_adapter();
  auto device = adapter->request_device(*gpu::device_descriptor(gpu::AdapterProfile::of(*adapter)));
  const auto memory = memory::Memory::of(*device);
  const auto settings = quality::RenderSettings::defaults();
  const vey_render::pass::ContextView context{*device, memory, settings};
  auto scene = scene::Scene::open(
      context, nullptr, [](const proto::AssetName&) { return std::nullopt; }, vey_render::renderer::scene_parts());
  scene::PendingRows pending;

  scene::SceneChanges changes;
  for (std::uint64_t id = 1; id <= kShips; ++id) {
    changes.push_back(scene::ShipAppeared{{*proto::ShipId::make(id), proto::ClassId{static_cast<std::uint16_t>(id % 4)},
                                           proto::Team::Alpha, proto::owner::Player{*proto::PlayerId::make(id % 9 + 1)},
                                           *proto::NonZeroU16::make(1)}});
    changes.push_back(moved(id, 1));
  }
  for (std::uint16_t c = 0; c < 4; ++c) changes.push_back(scene::ClassModel{c, proto::ClassId{c}});
  (void)scene->apply(context, 1, 0.0f, changes, pending, {}, kNoTables);

  std::vector<scene::SceneChange> frame;
  proto::Tick tick = 2;
  for (int i = 0; i < 500; ++i) {
    if (i % 20 == 0) {
      frame.push_back(scene::ClassWeapons{std::nullopt, 3.0f, std::nullopt, proto::ClassId{static_cast<std::uint16_t>(i % 7)}});
    } else if (i % 20 == 1) {
      frame.push_back(scene::BeamShot{tick, {*proto::ShipId::make(1), 0}, *proto::ShipId::make(2), true});
    } else {
      frame.push_back(moved(1 + static_cast<std::uint64_t>(i) % kShips, tick + static_cast<proto::Tick>(i % 3)));
    }
  }
  changes.reserve(frame.size());
  // Two warm frames, so that the pending rows hold every ship.
  for (int warm = 0; warm < 2; ++warm) {
    changes.assign(frame.begin(), frame.end());
    (void)scene->apply(context, 2, 0.5f, changes, pending, {}, kNoTables);
  }

  const auto before = allocations.load();
  for (auto _ : state) {
    state.PauseTiming();
    changes.assign(frame.begin(), frame.end());
    state.ResumeTiming();
    benchmark::DoNotOptimize(scene->apply(context, 3, 0.5f, changes, pending, {}, kNoTables));
  }
  state.counters["allocs/apply"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(SceneApply500)->Unit(benchmark::kMicrosecond);

}  // namespace

