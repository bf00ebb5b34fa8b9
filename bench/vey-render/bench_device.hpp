#pragma once
// What the GPU layer's benchmarks share: the machine's Vulkan device without validation, a
// 1280×720 target with the render pass that clears it, a window for the ones that present, and
// the frame driver's empty frame recorded on the layer alone.
//
//   auto s = BenchDevice::make();
//   const auto target = ClearedTarget::make(s.device, vk::TextureFormat::Rgba8Unorm);
//   auto encoder = s.device.create_command_encoder();
//   encoder.begin_render_pass(target.clear).end();
//
// The device's failures end the program: a benchmark without a device measures nothing.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "bench/support/scratch.hpp"
#include "vey-render/src/frame/draw.hpp"
#include "vey-render/src/pass/context_view.hpp"
#include "vey-render/src/gpu/requirements.hpp"
#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/instance.hpp"
#include "vey-render/src/vk/surface.hpp"
#include "vey-render/src/markers/markers.hpp"
#include "vey-render/src/memory/memory.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"
#include "vey-render/tests/support/build_jobs.hpp"
#include "vey-render/src/quality/settings.hpp"

namespace vey_render::bench {

namespace vk = vey_render::vk;

inline constexpr std::uint32_t kWidth = 1280;
inline constexpr std::uint32_t kHeight = 720;

struct BenchDevice {
  vk::Instance instance;
  vk::Adapter adapter;
  vk::Device device;

  [[nodiscard]] static BenchDevice make() {
    auto instance = vk::Instance::create({.debug = false});
    auto adapter = instance->request_adapter();
    auto request = gpu::device_descriptor(gpu::AdapterProfile::of(*adapter));
    auto device = adapter->request_device(*request);
    return {std::move(*instance), std::move(*adapter), std::move(*device)};
  }
};

// A pass's benchmark: the device with its memory line and the default settings, as the context a
// pass is made against, and its pipeline jobs built the way the worker pool builds them.
//
//   PassBench s;
//   std::vector<pipeline::PipelineJob> jobs;
//   auto pass = *post::PostPass::make(s.context, jobs);
//   s.build(jobs);
struct PassBench : BenchDevice {
  PassBench() : BenchDevice(BenchDevice::make()) {}
  PassBench(const PassBench&) = delete;  // `context` points into the rig
  PassBench& operator=(const PassBench&) = delete;

  template <class Jobs>
  void build(Jobs& jobs) const {
    vey_render::test::build_jobs(device, jobs);
  }

  const memory::Memory memory = memory::Memory::of(device);
  const quality::RenderSettings settings = quality::RenderSettings::defaults();
  const vey_render::pass::ContextView context{device, memory, settings, vk::TextureFormat::Rgba8Unorm};
};

// Mesa's shader cache folders of a benchmark that builds cold and warm: a new, empty folder for
// each cold build, one kept for the warm ones; all removed when it ends (or the program does).
//
//   MesaCacheFolders folders("vey-compile-bench");
//   folders.iterate(state, warm, [&](bool timed) { … make the device, build, timed where `timed` … });
class MesaCacheFolders {
 public:
  explicit MesaCacheFolders(std::string_view name)
      : base_(std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()))) {
    vey_bench::remove_at_end(base_);
  }
  MesaCacheFolders(const MesaCacheFolders&) = delete;
  MesaCacheFolders& operator=(const MesaCacheFolders&) = delete;
  ~MesaCacheFolders() { std::filesystem::remove_all(base_); }

  // The benchmark's loop: where `warm`, `build(false)` once on the warm folder to fill it; then
  // `build(true)` each iteration on its folder, the timer paused but where `build` resumes it.
  template <class Build>
  void iterate(benchmark::State& state, bool warm, Build&& build) {
    if (warm) {
      use(true);
      build(false);
    }
    for (auto _ : state) {
      state.PauseTiming();
      use(warm);
      build(true);
      state.ResumeTiming();
    }
  }

 private:
  // Points Mesa's cache at the warm folder, or at a new cold one; before the device is made.
  void use(bool warm) {
    const std::filesystem::path dir = warm ? base_ / "warm" : base_ / ("cold-" + std::to_string(cold_++));
    ::setenv("MESA_SHADER_CACHE_DIR", dir.c_str(), 1);
  }

  std::filesystem::path base_;
  int cold_ = 0;
};

// A kWidth × kHeight render target and the pass that clears it to opaque black.
struct ClearedTarget {
  vk::Texture texture;
  vk::RenderPassDescriptor clear;

  [[nodiscard]] static ClearedTarget make(const vk::Device& device, vk::TextureFormat format) {
    auto texture = device.create_texture({"target", {kWidth, kHeight, 1}, 1, 1, vk::TextureDimension::D2, format,
                                          vk::TextureUsage::kRenderAttachment});
    vk::RenderPassDescriptor clear{
        "clear", {{texture, {}, vk::LoadOp::Clear, vk::StoreOp::Store, {0, 0, 0, 1}}}, std::nullopt, std::nullopt};
    return {std::move(texture), std::move(clear)};
  }
};

// The empty frame every GPU benchmark is read against: the cleared target's pass recorded,
// submitted and waited for. `LayerEmptyFrame` (layer_bench.cpp) runs it in the same program as every
// other GPU benchmark, so a run that selects both prints a figure beside the empty frame of the same
// machine and moment.
class EmptyFrame {
 public:
  explicit EmptyFrame(const vk::Device& device)
      : device_(device), target_(ClearedTarget::make(device, vk::TextureFormat::Rgba8Unorm)), queue_(device.queue()) {}
  void operator()() {
    auto encoder = device_.create_command_encoder();
    encoder.begin_render_pass(target_.clear).end();
    queue_.submit(encoder.finish());
    device_.poll(vk::Wait::yes);
  }

 private:
  const vk::Device& device_;
  ClearedTarget target_;
  vk::Queue queue_;
};

// A kWidth × kHeight window for Vulkan at the screen's corner; null without an X display.
[[nodiscard]] inline SDL_Window* bench_window() {
  if (!std::getenv("DISPLAY") || SDL_Init(SDL_INIT_VIDEO) != 0) return nullptr;
  return SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_VULKAN);
}

// The frame driver's frame without views and without UI, on the layer alone: acquire, the group
// "Clear" with its pass, submit, present, and a poll that does not wait.
inline void clear_and_present(const vk::Device& device, const vk::Queue& queue, vk::Surface& surface) {
  auto frame = surface.acquire();
  if (!frame.texture) return;
  auto encoder = device.create_command_encoder();
  markers::encoder_group(encoder, frame::kClearGroup, [&](vk::CommandEncoder& e) {
    e.begin_render_pass({std::string(frame::kClearLabel),
                         {{frame.texture->texture, {}, vk::LoadOp::Clear, vk::StoreOp::Store, frame::kClearColour}},
                         std::nullopt,
                         std::nullopt})
        .end();
  });
  queue.submit(encoder.finish());
  (void)surface.present(std::move(*frame.texture));
  device.poll(vk::Wait::no);
}

}  // namespace vey_render::bench
