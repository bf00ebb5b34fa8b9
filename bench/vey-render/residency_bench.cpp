// The installed kinds on the machine's Vulkan device. A residency step over 64 installed kinds that
// have settled (no tier changes): the per-frame cost of following the cull pass's demand;
// `allocs/step` counts heap allocations in the loop, the goal is none. And the install of a
// three-tier kind with three 2048 × 2048 BC7 textures (5.3 MiB each with their chains): stage and
// commit, the textures cut to the coarsest tier's window, until their copies have landed.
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
  const vey_render::pass::ContextView context{s.device, memory, settings};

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

vey_asset::texture::Texture encoded_bc7_texture(vey_asset::texture::TextureEncoding encoding, std::uint8_t fill) {
  constexpr std::uint32_t kSide = 2048;
  constexpr std::uint32_t kLevels = 12;
  std::vector<vey_asset::texture::LevelBytes> levels;
  for (std::uint32_t i = 0; i < kLevels; ++i) {
    levels.emplace_back(vey_asset::texture::level_size(encoding, kSide, kSide, i), fill);
  }
  return *vey_asset::texture::Texture::make(encoding, kSide, kSide, std::move(levels));
}

// Three tiers over 6, 4 and 3 vertices; one material reading all three textures.
std::optional<vey_asset::mesh::MeshFile> textured_three_tiers() {
  using vey_asset::texture::TextureEncoding;
  vey_asset::mesh::MeshParts parts;
  parts.tiers = {{1.0f, 6, 12}, {0.5f, 4, 6}, {0.25f, 3, 3}};
  parts.primitives = {{0, 0, {{0, 12}, {0, 6}, {0, 3}}}};
  parts.nodes = {{std::nullopt, vey_asset::mesh::Affine::identity(), 0}};
  parts.materials = {{*vey_asset::mesh::MaterialName::make("hull"),
                      {{1, 1, 1, 1, 0, 0, 0, 0, 0, 1}},
                      false,
                      0,
                      std::nullopt,
                      2,
                      1}};
  parts.textures.push_back(encoded_bc7_texture(TextureEncoding::Bc7Srgb, 1));
  parts.textures.push_back(encoded_bc7_texture(TextureEncoding::Bc7Srgb, 2));
  parts.textures.push_back(encoded_bc7_texture(TextureEncoding::Bc7Linear, 3));
  for (int v = 0; v < 6; ++v) parts.vertices.push_back({{float(v), 0, 0, 0, 0, 1, 0, 0}});
  parts.indices = {0, 1, 2, 0, 2, 3, 1, 3, 4, 2, 4, 5};
  parts.bounds = {vey_shader_common::vec3(0), 5.0f};
  auto mesh = vey_asset::mesh::MeshFile::make(std::move(parts));
  if (!mesh) return std::nullopt;
  return std::move(*mesh);
}

void stage_and_commit_three_tier_kind_three_bc7_2048(benchmark::State& state) {
  auto s = bench::BenchDevice::make();
  const auto memory = memory::Memory::of(s.device);
  const auto settings = quality::RenderSettings::defaults();
  const vey_render::pass::ContextView context{s.device, memory, settings};
  auto made = assets::Assets::make(context);
  if (!made) return state.SkipWithError("the assets could not be made");
  auto decoded = textured_three_tiers();
  if (!decoded) return state.SkipWithError("the mesh did not pass its checks");
  const auto mesh = std::make_shared<const vey_asset::mesh::MeshFile>(std::move(*decoded));
  const auto name = *vey_protocol::AssetName::make("frigate");
  std::uint8_t hash = 0;
  for (auto _ : state) {
    // A new mesh hash each time: the kind is staged again and replaces itself.
    auto staged = made->stage(context, name, {nullptr, std::nullopt,
                                              vey_asset::hash::ContentHash(vey_asset::hash::ContentHash::Bytes{++hash}),
                                              mesh, std::nullopt});
    if (!staged) return state.SkipWithError("an install failed");
    std::visit([](auto& k) { return k.commit(); }, *staged);
    s.device.queue().submit();
    s.device.poll(vey_render::vk::Wait::yes);
  }
  state.counters["texture_bytes"] = static_cast<double>(memory.counted(memory::Subsystem::Textures));
}
BENCHMARK(stage_and_commit_three_tier_kind_three_bc7_2048)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
