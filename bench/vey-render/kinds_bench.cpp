// Building the kind tables of 16 installed kinds: twelve hulls of three mesh tiers and four nodes,
// each with six turrets of two of four turret models, two engines, its placed thrusters and a
// ribbon look, and the four turret models. The tables are rebuilt whole at every install.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/allocation_counter.hpp"
#include "vey-asset/tests/forge/mesh_writer.hpp"
#include "vey-render/src/assets/mounts.hpp"
#include "vey-render/src/assets/ribbons.hpp"
#include "vey-render/src/assets/tables.hpp"

namespace {

using namespace vey_render::assets;
using vey_shader_common::vec3;
using vey_shader_common::vec4;

// Writes the spec out and decodes the bytes again, so the mesh comes from the real decoder.
// Returns null when decoding fails, which the caller has to check.
std::shared_ptr<const vey_asset::mesh::MeshFile> sphere(float radius, std::size_t nodes) {
  auto spec = vey_asset::forge::MeshSpec::sphere(12, 16, radius);
  // A copy and not a reference, because the `push_back` calls below may move the vector's storage.
  const auto full = spec.tiers.front();
  spec.tiers.push_back({0.5f, full.vertices, full.indices});
  spec.tiers.push_back({0.25f, full.vertices, full.indices});
  // One range per tier: the coarser tiers reuse the full geometry, so the first range serves all
  // three.
  for (auto& p : spec.primitives) p.ranges = {p.ranges.front(), p.ranges.front(), p.ranges.front()};
  // Node 0 is the parent of the added nodes. With `nodes` at 4 this adds children at x = 1, 2 and
  // 3; with 1 it adds none.
  for (std::size_t i = 1; i < nodes; ++i) {
    spec.nodes.push_back({.parent = 0, .rest = {1, 0, 0, 0, 1, 0, 0, 0, 1, float(i), 0, 0}});
  }
  auto mesh = vey_asset::mesh::MeshFile::decode(spec.write());
  if (!mesh) return nullptr;
  return std::make_shared<const vey_asset::mesh::MeshFile>(std::move(*mesh));
}

void kind_tables_16_kinds(benchmark::State& state) {
  constexpr KindId kHulls = 12;
  // Sized once and never grown, because `sources` takes the addresses of its elements.
  std::vector<mounts::Mounts> mounts(16);
  std::vector<ribbons::KindSource> sources;
  ribbons::Ribbons ribbons;
  KindsByName names;
  for (KindId k = 0; k < 16; ++k) {
    const auto mesh = sphere(k < kHulls ? 20.0f + float(k) : 1.0f + float(k - kHulls), k < kHulls ? 4 : 1);
    if (!mesh) return state.SkipWithError("the mesh did not decode");
    auto& m = mounts[k];
    if (k < kHulls) {
      for (int t = 0; t < 6; ++t) {
        // `%` binds before `+`: for k = 3 an even t gives 12 + 3 = 15 and an odd t gives 12 + 4 %
        // 4 = 12, so the model stays within 12 to 15.
        m.turrets.push_back({-0.5f, 1.0f, kHulls + KindId(k + t % 2) % 4, vec4(0, 0, 0, 1), vec3(float(t), 5, 0), 2.0f});
      }
      m.engines = {{{vec3(-20, 1, 0), vec4(0, 0, 1, 0)}, 2.0f}, {{vec3(-20, -1, 0), vec4(0, 0, 1, 0)}, 2.0f}};
      m.thrusters = mounts::placed_thrusters(*mesh);
      m.ellipsoid = vey_asset::body::Ellipsoid{20, 5, 5};
    }
    const auto name = *vey_protocol::AssetName::make("kind-" + std::to_string(k));
    ribbons = ribbons.installed(name, !m.engines.empty(), mesh->bounds().radius);
    names.emplace(name, k);
    sources.push_back({&m, std::nullopt, mesh, ResidencyState::Steady, 2, 2, k < 4});
  }
  const auto parts = ribbons::kinds_parts(sources, ribbons::ribbon_looks(names, std::nullopt, ribbons));
  // Read after the setup, so that only the loop's allocations count; `kAvgIterations` divides them
  // by the iterations.
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    auto tables = tables::kind_tables(parts);
    benchmark::DoNotOptimize(tables);
  }
  state.counters["allocations"] = benchmark::Counter(static_cast<double>(allocations.load() - before),
                                                     benchmark::Counter::kAvgIterations);
}
BENCHMARK(kind_tables_16_kinds)->Unit(benchmark::kMicrosecond);

}  // namespace
