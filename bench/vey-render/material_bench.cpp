// The texture side of installing a kind on the machine's Vulkan device: three 2048 × 2048 BC7
// textures with their full chains (5.3 MiB each), uploaded whole and from level 3 on (the window of
// a coarse first tier). `Queue` times the uploads' own calls (the textures made under the memory
// line and their levels copied into the staging ring); `Landed` adds the submission that copies
// them into the textures, waited for. `Rebuild` is `Materials::rebuild` over three kinds: four
// bind groups of 1024 slots.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "vey-render/src/gpu/requirements.hpp"
#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/instance.hpp"
#include "vey-render/src/material/material.hpp"

namespace {

using namespace vey_render;
namespace vk = vey_render::vk;
using vey_asset::texture::TextureEncoding;

constexpr std::uint32_t kSide = 2048;
constexpr std::uint32_t kLevels = 12;
constexpr int kTextures = 3;

struct Setup {
  vk::Instance instance;
  vk::Adapter adapter;
  vk::Device device;

  static Setup make() {
    auto instance = vk::Instance::create({.debug = false});
    auto adapter = instance->request_adapter();
    auto request = gpu::device_descriptor(gpu::AdapterProfile::of(*adapter));
    auto device = adapter->request_device(*request);
    return {std::move(*instance), std::move(*adapter), std::move(*device)};
  }
};

vey_asset::texture::Texture filled_bc7_texture(std::uint8_t fill) {
  std::vector<vey_asset::texture::LevelBytes> levels;
  for (std::uint32_t i = 0; i < kLevels; ++i)
    levels.emplace_back(vey_asset::texture::level_size(TextureEncoding::Bc7Srgb, kSide, kSide, i), fill);
  return *vey_asset::texture::Texture::make(TextureEncoding::Bc7Srgb, kSide, kSide, std::move(levels));
}

// `landed`: the iteration also submits the copies and waits for them.
void uploads(benchmark::State& state, bool landed) {
  auto s = Setup::make();
  const auto memory = memory::Memory::of(s.device);
  const auto settings = quality::RenderSettings::defaults();
  const vey_render::pass::ContextView context{s.device, memory, settings};
  std::vector<vey_asset::texture::Texture> textures;
  for (int i = 0; i < kTextures; ++i) textures.push_back(filled_bc7_texture(static_cast<std::uint8_t>(i + 1)));
  const auto skip = static_cast<std::uint32_t>(state.range(0));
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    std::vector<vey_render::pass::Target> targets;
    for (const auto& texture : textures) {
      auto target = material::upload_texture(context, texture, skip);
      if (!target) {
        state.SkipWithError("the memory line refused a texture");
        return;
      }
      targets.push_back(std::move(*target));
    }
    if (landed) s.device.queue().submit();
    state.PauseTiming();
    if (!landed) s.device.queue().submit();
    s.device.poll(vk::Wait::yes);
    bytes = memory.counted(memory::Subsystem::Textures);
    targets.clear();
    s.device.poll(vk::Wait::yes);
    state.ResumeTiming();
  }
  state.counters["texture_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void BM_ThreeBc7TexturesQueue(benchmark::State& state) { uploads(state, false); }
void BM_ThreeBc7TexturesLanded(benchmark::State& state) { uploads(state, true); }

void BM_MaterialsRebuild(benchmark::State& state) {
  auto s = Setup::make();
  const auto memory = memory::Memory::of(s.device);
  const auto settings = quality::RenderSettings::defaults();
  const vey_render::pass::ContextView context{s.device, memory, settings};
  auto materials = *material::Materials::make(context);
  std::vector<vey_render::pass::Target> textures;
  for (int i = 0; i < kTextures; ++i) textures.push_back(*material::upload_texture(context, filled_bc7_texture(1), 3));
  const std::vector<material::KindTextures> kinds{{textures.data(), 1}, {textures.data() + 1, 2}};
  for (auto _ : state) {
    materials.rebuild(s.device, kinds);
    // As in a frame: a submission, after which the replaced groups are freed.
    s.device.queue().submit();
    s.device.poll(vk::Wait::yes);
  }
}

BENCHMARK(BM_ThreeBc7TexturesQueue)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThreeBc7TexturesLanded)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MaterialsRebuild)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
