// The renderer core's per-frame and per-resize costs on the machine's Vulkan device.
//
// `EmptyFrame` is layer_bench's LayerEmptyFrame (a cleared 1280×720 target, waited for);
// `EmptyFrameWithFourRings` adds what four read-back rings cost a frame: each copies 264 bytes and
// asks for the map on submit, and each is drained after the poll. The difference of the two is the
// rings' share. On a loaded machine that difference drowns in the frame's noise, so
// `FourRingsCalls` times only the rings' own calls (the four map_on_submit and the four drains) in
// the same frames. `TargetsResize` rebuilds the six targets between 1280×720 and 1920×1080 at
// level 8; `RendererResize` does the same through `Renderer::resize` (targets and rebindings), and
// `RendererOpenView` opens and drops one view.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include "bench/support/allocation_counter.hpp"
#include "vey-render/src/gpu/requirements.hpp"
#include "vey-render/src/gpu/vk/device.hpp"
#include "vey-render/src/gpu/vk/instance.hpp"
#include "vey-render/src/readback/readbacks.hpp"
#include "vey-render/src/renderer/renderer.hpp"
#include "vey-render/src/renderer/targets.hpp"

namespace {

using namespace vey_render;
namespace vk = gpu::vk;

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;
constexpr std::uint64_t kResultSize = 264;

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

// `calls_only`: the iteration's time is that of the rings' calls alone.
void frames(benchmark::State& state, std::size_t ring_count, bool calls_only) {
  auto s = Setup::make();
  const auto memory = memory::Memory::of(s.device);
  const auto settings = quality::RenderSettings::defaults();
  const gpu::ContextView context{s.device, memory, settings};
  auto target = s.device.create_texture({"target", {kWidth, kHeight, 1}, 1, 1, vk::TextureDimension::D2,
                                         vk::TextureFormat::Rgba8Unorm, vk::TextureUsage::kRenderAttachment});
  const vk::RenderPassDescriptor clear{"clear", {{target, {}, vk::LoadOp::Clear, vk::StoreOp::Store, {0, 0, 0, 1}}},
                                       std::nullopt, std::nullopt};
  auto source = s.device.create_buffer({"result", kResultSize, vk::BufferUsage::kStorage | vk::BufferUsage::kCopySrc});
  std::vector<readback::Readbacks<std::uint64_t>> rings;
  for (std::size_t i = 0; i < ring_count; ++i)
    rings.push_back(*readback::Readbacks<std::uint64_t>::make(context, "ring", memory::Subsystem::Timing, kResultSize));
  auto queue = s.device.queue();
  std::uint64_t number = 0;
  std::uint64_t arrived = 0;
  using Clock = std::chrono::steady_clock;
  const auto frame = [&] {
    auto encoder = s.device.create_command_encoder();
    auto pass = encoder.begin_render_pass(clear);
    pass.end();
    const auto asked = Clock::now();
    for (auto& ring : rings) ring.map_on_submit(encoder, kResultSize, number, source, kResultSize);
    auto spent = Clock::now() - asked;
    ++number;
    queue.submit(encoder.finish());
    s.device.poll(vk::Wait::yes);
    const auto draining = Clock::now();
    for (auto& ring : rings) ring.drain([&](std::uint64_t, std::span<const std::byte> bytes) { arrived += bytes.size(); });
    spent += Clock::now() - draining;
    return std::chrono::duration<double>(spent).count();
  };
  for (int i = 0; i < 10; ++i) std::ignore = frame();  // warm the pools
  const auto before = allocations.load();
  for (auto _ : state) {
    const double spent = frame();
    if (calls_only) state.SetIterationTime(spent);
  }
  state.counters["allocs/frame"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
  benchmark::DoNotOptimize(arrived);
}

void EmptyFrame(benchmark::State& state) { frames(state, 0, false); }
BENCHMARK(EmptyFrame)->Unit(benchmark::kMicrosecond);

void EmptyFrameWithFourRings(benchmark::State& state) { frames(state, 4, false); }
BENCHMARK(EmptyFrameWithFourRings)->Unit(benchmark::kMicrosecond);

void FourRingsCalls(benchmark::State& state) { frames(state, 4, true); }
// A fixed count: the calls take microseconds of frames that take most of a millisecond.
BENCHMARK(FourRingsCalls)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

void TargetsResize(benchmark::State& state) {
  auto s = Setup::make();
  const auto memory = memory::Memory::of(s.device);
  const auto settings = quality::RenderSettings::defaults();
  const gpu::ContextView context{s.device, memory, settings};
  std::optional<renderer::Targets> targets = *renderer::Targets::make(context, {1280, 720}, 8);
  bool large = false;
  for (auto _ : state) {
    large = !large;
    auto next = renderer::Targets::make(context, large ? renderer::Size{1920, 1080} : renderer::Size{1280, 720}, 8);
    targets.reset();
    targets.emplace(std::move(*next));
    s.device.queue().submit();  // the zero fills of the new targets
    s.device.poll(vk::Wait::yes);
  }
}
BENCHMARK(TargetsResize)->Unit(benchmark::kMillisecond);

void RendererResize(benchmark::State& state) {
  auto s = Setup::make();
  const auto memory = memory::Memory::of(s.device);
  const auto settings = quality::RenderSettings::defaults();
  const gpu::ContextView context{s.device, memory, settings};
  std::vector<pipeline::PipelineJob> jobs;
  auto renderer = *renderer::Renderer::make(context, {1280, 720}, {8192, 4096}, jobs);
  bool large = false;
  for (auto _ : state) {
    large = !large;
    if (!renderer.resize(context, large ? renderer::Size{1920, 1080} : renderer::Size{1280, 720}))
      state.SkipWithError("resize refused");
    s.device.queue().submit();  // the zero fills of the new targets
    s.device.poll(vk::Wait::yes);
  }
}
BENCHMARK(RendererResize)->Unit(benchmark::kMillisecond);

void RendererOpenView(benchmark::State& state) {
  auto s = Setup::make();
  const auto memory = memory::Memory::of(s.device);
  const auto settings = quality::RenderSettings::defaults();
  const gpu::ContextView context{s.device, memory, settings};
  std::vector<pipeline::PipelineJob> jobs;
  auto renderer = *renderer::Renderer::make(context, {1280, 720}, {8192, 4096}, jobs);
  for (auto _ : state) {
    auto view = renderer.open_view(context);
    if (!view) state.SkipWithError("open_view refused");
    benchmark::DoNotOptimize(view);
    s.device.queue().submit();  // the zero fills of the view's buffers
    s.device.poll(vk::Wait::yes);
  }
}
BENCHMARK(RendererOpenView)->Unit(benchmark::kMicrosecond);

}  // namespace
