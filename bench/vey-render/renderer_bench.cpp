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
//
// The sky: `ScenePass` is the frame's scene pass at 1280×720 (cleared four-sample colour and
// depth, resolved) with nothing in it, `SkyScenePass` the same with the sky drawn; their ratios to
// `EmptyFrame` are the sky's goal (within 6× on 8 threads). `SetFullSky` installs an
// 8192 × 4096 sky of 14 levels (decoding it is not timed) and waits for its upload; it reports the
// process's peak resident memory.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include "bench/support/allocation_counter.hpp"
#include "bench/vey-render/bench_device.hpp"
#include "vey-render/src/readback/readbacks.hpp"
#include "vey-render/src/renderer/renderer.hpp"
#include "vey-render/src/pass/targets.hpp"
#include "vey-asset/tests/forge/small_kinds_writer.hpp"
#include "vey-render/src/pipeline/context.hpp"
#include "shader-common/src/view.hpp"

#include <sys/resource.h>

namespace {

using namespace vey_render;
using namespace vey_render::bench;

constexpr std::uint64_t kResultSize = 264;

// The device with its memory line and default settings, as the renderer's calls take them; made
// in place, as the context refers to the members.
struct Rendering {
  BenchDevice s = BenchDevice::make();
  memory::Memory memory = memory::Memory::of(s.device);
  quality::RenderSettings settings = quality::RenderSettings::defaults();
  vey_render::pass::ContextView context{s.device, memory, settings};

  // Submits what the last call queued (the zero fills of new resources) and waits for it.
  void settle() const {
    s.device.queue().submit();
    s.device.poll(vk::Wait::yes);
  }
  [[nodiscard]] renderer::Renderer renderer() const {
    std::vector<pipeline::PipelineJob> jobs;
    return *renderer::Renderer::make(context, {kWidth, kHeight}, {8192, 4096}, jobs);
  }
};

// `calls_only`: the iteration's time is that of the rings' calls alone.
void renderer_frames(benchmark::State& state, std::size_t ring_count, bool calls_only) {
  const Rendering r;
  const auto& [s, memory, settings, context] = r;
  const auto [target, clear] = ClearedTarget::make(s.device, vk::TextureFormat::Rgba8Unorm);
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

void EmptyFrame(benchmark::State& state) { renderer_frames(state, 0, false); }
BENCHMARK(EmptyFrame)->Unit(benchmark::kMicrosecond);

void EmptyFrameWithFourRings(benchmark::State& state) { renderer_frames(state, 4, false); }
BENCHMARK(EmptyFrameWithFourRings)->Unit(benchmark::kMicrosecond);

void FourRingsCalls(benchmark::State& state) { renderer_frames(state, 4, true); }
// A fixed count: the calls take microseconds of frames that take most of a millisecond.
BENCHMARK(FourRingsCalls)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

void TargetsResize(benchmark::State& state) {
  const Rendering r;
  vey_render::pass::Targets targets = std::move(*vey_render::pass::Targets::make(r.context, {1280, 720}, 8));
  bool large = false;
  for (auto _ : state) {
    large = !large;
    auto next = vey_render::pass::Targets::make(r.context, large ? vey_render::pass::Size{1920, 1080} : vey_render::pass::Size{1280, 720}, 8);
    targets = std::move(*next);
    r.settle();
  }
}
BENCHMARK(TargetsResize)->Unit(benchmark::kMillisecond);

void RendererResize(benchmark::State& state) {
  const Rendering r;
  auto renderer = r.renderer();
  bool large = false;
  for (auto _ : state) {
    large = !large;
    if (!renderer.resize(r.context, large ? vey_render::pass::Size{1920, 1080} : vey_render::pass::Size{1280, 720}))
      state.SkipWithError("resize refused");
    r.settle();
  }
}
BENCHMARK(RendererResize)->Unit(benchmark::kMillisecond);

void RendererOpenView(benchmark::State& state) {
  const Rendering r;
  auto renderer = r.renderer();
  for (auto _ : state) {
    auto view = renderer.open_view(r.context);
    if (!view) state.SkipWithError("open_view refused");
    benchmark::DoNotOptimize(view);
    r.settle();
  }
}
BENCHMARK(RendererOpenView)->Unit(benchmark::kMicrosecond);

void scene_pass(benchmark::State& state, bool sky) {
  const Rendering r;
  std::vector<pipeline::PipelineJob> jobs;
  auto renderer = *renderer::Renderer::make(r.context, {kWidth, kHeight}, {8192, 4096}, jobs);
  const pipeline::PipelineContext built{r.s.device, std::make_shared<pipeline::ModuleSlots>(), std::nullopt};
  for (auto& job : jobs) pipeline::settle(job.slot, job.build(built));
  auto view = *renderer.open_view(r.context);
  auto queue = r.s.device.queue();
  // Looking along −z: the sky fills the view, the sun is off to the side.
  const auto v = vey_shader_common::View::make({0, 0, 0}, {0, 0, 0, 1}, 0, 0.0f, 1.0f, float(kWidth), float(kHeight), 0.5f);
  queue.write_buffer(view.view.get(), 0, std::as_bytes(std::span(&v, 1)));
  const vey_shader_common::SkyParams params{3, 1.5f, 1, 3.05f, 0.21f, 0.9f, 2.3f, 0.41f, 0.53f, 0.1f, 0.33f, 0.05f};
  queue.write_buffer(view.sky.params.get(), 0, std::as_bytes(std::span(&params, 1)));
  r.settle();
  const auto& t = renderer.targets();
  const vk::RenderPassDescriptor scene{
      "scene",
      {{t.scene.texture.get(), t.resolved.texture.get(), vk::LoadOp::Clear, vk::StoreOp::Discard, {0, 0, 0, 1}}},
      vk::RenderPassDepthStencilAttachment{t.depth.texture.get(), vk::LoadOp::Clear, vk::StoreOp::Store, 0.0f},
      std::nullopt};
  const auto frame = [&] {
    auto encoder = r.s.device.create_command_encoder();
    auto pass = encoder.begin_render_pass(scene);
    if (sky) renderer.sky().draw(pass, view.sky);
    pass.end();
    queue.submit(encoder.finish());
    r.s.device.poll(vk::Wait::yes);
  };
  for (int i = 0; i < 5; ++i) frame();
  for (auto _ : state) frame();
}

void ScenePass(benchmark::State& state) { scene_pass(state, false); }
BENCHMARK(ScenePass)->Unit(benchmark::kMicrosecond);

void SkyScenePass(benchmark::State& state) { scene_pass(state, true); }
BENCHMARK(SkyScenePass)->Unit(benchmark::kMicrosecond);

void SetFullSky(benchmark::State& state) {
  const Rendering r;
  auto renderer = r.renderer();
  r.settle();
  using vey_asset::forge::SkySpec;
  const auto bytes = SkySpec{.textures = {SkySpec::gradient_texture(8192, 4096)}}.write();
  for (auto _ : state) {
    state.PauseTiming();
    auto file = *vey_asset::sky::SkyFile::decode(bytes);
    state.ResumeTiming();
    if (!renderer.sky().set_sky(r.s.device.queue(), std::move(file))) state.SkipWithError("the sky was refused");
    r.settle();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak RSS MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(SetFullSky)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
