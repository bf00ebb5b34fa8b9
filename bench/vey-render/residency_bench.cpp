// A residency step over 64 installed kinds that have settled (no tier changes), on the machine's
// Vulkan device: the per-frame cost of following the cull pass's demand. `allocs/step` counts heap
// allocations in the loop; the goal is none.
#include <benchmark/benchmark.h>

#include "bench/support/allocation_counter.hpp"
#include "vey-asset/tests/forge/mesh_writer.hpp"
#include "vey-render/src/assets/assets.hpp"
#include "bench/vey-render/bench_device.hpp"

namespace {

using namespace vey_render;

void residency_step_64_steady_kinds(benchmark::State& state) {
  auto s = bench::BenchDevice::make();
  const auto memory = memory::Memory::of(s.device);
  const auto settings = quality::RenderSettings::defaults();
  const gpu::ContextView context{s.device, memory, settings};

  // Three tiers sharing one prefix, so the kinds settle one tier finer than their coarsest.
  auto spec = vey_asset::forge::MeshSpec::sphere(12, 16, 5.0f);
  const auto full = spec.tiers.front();
  spec.tiers = {{1.0f, full.vertices, full.indices}, {0.5f, full.vertices, full.indices}, {0.25f, full.vertices, full.indices}};
  for (auto& p : spec.primitives) p.ranges = {p.ranges.front(), p.ranges.front(), p.ranges.front()};
  const auto bytes = spec.write();
  auto decoded = vey_asset::mesh::MeshFile::decode(bytes);
  if (!decoded) return state.SkipWithError("the mesh did not decode");
  const auto mesh = std::make_shared<const vey_asset::mesh::MeshFile>(std::move(*decoded));

  auto made = assets::Assets::make(context);
  if (!made) return state.SkipWithError("the assets could not be made");
  assets::Assets& kinds = *made;
  for (int k = 0; k < 64; ++k) {
    auto staged = kinds.stage(context, *vey_protocol::AssetName::make("kind-" + std::to_string(k)),
                              {nullptr, std::nullopt, vey_asset::hash::ContentHash::of(bytes), mesh, std::nullopt});
    if (!staged) return state.SkipWithError("an install failed");
    std::visit([](auto& s) { return s.commit(); }, *staged);
  }
  for (int i = 0; i < 4; ++i) {
    if (!kinds.step(context, 3)) return state.SkipWithError("a step failed");
  }
  const auto before = allocations.load();
  for (auto _ : state) {
    for (assets::KindId k = 0; k < 64; ++k) kinds.ask(k, 2);
    const auto stepped = kinds.step(context, 3);
    benchmark::DoNotOptimize(stepped);
  }
  state.counters["allocs/step"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(residency_step_64_steady_kinds)->Unit(benchmark::kMicrosecond);

}  // namespace
