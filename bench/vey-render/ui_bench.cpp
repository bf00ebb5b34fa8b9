// The UI's per-frame cost on the machine's Vulkan device, at 1280×720 on an sRGB target.
//
// `ClearFrame` clears the target and waits: the floor. `DemoFrame` adds the toolkit's demo window:
// its layout, the copy of its draw data into a fresh `UiPrimitives` (as the client makes one a
// frame), and the UI pass. `DemoFrameReused` copies into one kept `UiPrimitives` instead.
// `DemoLayout` is the toolkit's own share (layout and draw lists, no copy, no GPU).
#include <benchmark/benchmark.h>

#include <optional>

#include "bench/support/allocation_counter.hpp"
#include "bench/vey-render/bench_device.hpp"
#include "vey-render/src/ui/pass.hpp"

namespace {

using namespace vey_render;
using namespace vey_render::bench;


struct DemoToolkit {
  ImGuiContext* context = ImGui::CreateContext();
  DemoToolkit() {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
    io.DeltaTime = 1.0f / 60.0f;
  }
  ~DemoToolkit() { ImGui::DestroyContext(context); }
  static const ImDrawData& demo() {
    ImGui::NewFrame();
    ImGui::ShowDemoWindow();
    ImGui::Render();
    return *ImGui::GetDrawData();
  }
};

enum class Ui { none, fresh, reused };

void ui_frames(benchmark::State& state, Ui ui) {
  auto s = BenchDevice::make();
  DemoToolkit toolkit;
  auto renderer = ui::UiRenderer::create(s.device, memory::Memory::of(s.device), vk::TextureFormat::Bgra8UnormSrgb,
                                         {.dithering = true});
  renderer.set_texture(s.device, ui::kFontAtlasId, ui::font_atlas_image(*ImGui::GetIO().Fonts));
  const auto [target, clear] = ClearedTarget::make(s.device, vk::TextureFormat::Bgra8UnormSrgb);
  ui::UiPrimitives kept;
  const auto frame = [&] {
    auto encoder = s.device.create_command_encoder();
    encoder.begin_render_pass(clear).end();
    if (ui != Ui::none) {
      const auto& draw_data = DemoToolkit::demo();
      ui::UiPrimitives fresh;
      auto& primitives = ui == Ui::fresh ? fresh : kept;
      primitives.assign(draw_data);
      if (!ui::UiPass::draw(renderer, s.device, encoder, primitives, {kWidth, kHeight, 1.0f}, target)) {
        state.SkipWithError("the memory line refused the UI buffers");
      }
    }
    s.device.queue().submit(encoder.finish());
    s.device.poll(vk::Wait::yes);
  };
  for (int i = 0; i < 10; ++i) frame();  // the toolkit's windows settle, the pools warm
  const auto before = allocations.load();
  for (auto _ : state) frame();
  state.counters["allocs/frame"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}

void ClearFrame(benchmark::State& state) { ui_frames(state, Ui::none); }
BENCHMARK(ClearFrame)->Unit(benchmark::kMicrosecond);
void DemoFrame(benchmark::State& state) { ui_frames(state, Ui::fresh); }
BENCHMARK(DemoFrame)->Unit(benchmark::kMicrosecond);
void DemoFrameReused(benchmark::State& state) { ui_frames(state, Ui::reused); }
BENCHMARK(DemoFrameReused)->Unit(benchmark::kMicrosecond);

void DemoLayout(benchmark::State& state) {
  DemoToolkit toolkit;
  (void)ui::font_atlas_image(*ImGui::GetIO().Fonts);
  for (int i = 0; i < 10; ++i) (void)DemoToolkit::demo();
  const auto before = allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(DemoToolkit::demo().TotalVtxCount);
  state.counters["allocs/frame"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(DemoLayout)->Unit(benchmark::kMicrosecond);

}  // namespace
