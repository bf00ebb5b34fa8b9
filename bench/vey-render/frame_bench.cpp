// `Gpu::frame` on a 1280×720 window with no views: with an empty UI (what the frame driver adds to
// an empty frame; compare with LayerClearAndPresent of surface_bench, run on the same display and
// LP_NUM_THREADS), and with the UI toolkit's demo window. Needs an X display (run under Xvfb);
// without one it reports nothing.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "bench/support/allocation_counter.hpp"
#include "vey-common/src/isolation/record.hpp"
#include "vey-render/src/gpu/gpu.hpp"
#include "vey-render/src/ui/frame.hpp"

namespace {

using namespace vey_render::gpu;
using namespace std::chrono_literals;

// Frames of the toolkit: none (an empty UI), or the demo window with the font atlas set once.
class Toolkit {
 public:
  explicit Toolkit(bool demo) : demo_(demo) {
    if (!demo_) return;
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {1280, 720};
    io.DeltaTime = 1.0f / 60.0f;
    atlas_.set[vey_render::ui::kFontAtlasId] = {vey_render::ui::font_atlas_image(*io.Fonts)};
  }
  ~Toolkit() {
    if (context_) ImGui::DestroyContext(context_);
  }
  // The frame to hand in; null for an empty UI.
  const vey_render::ui::UiFrame* next() {
    if (!demo_) return nullptr;
    ImGui::NewFrame();
    ImGui::ShowDemoWindow();
    ImGui::Render();
    primitives_.assign(*ImGui::GetDrawData());
    frame_.primitives = std::move(primitives_);
    frame_.texture_sets.clear();
    for (auto& [id, deltas] : atlas_.set) {
      for (auto& delta : deltas) frame_.texture_sets.emplace_back(id, std::move(delta));
    }
    atlas_.set.clear();
    return &frame_;
  }
  // Hands the primitives' lists back for the next frame, so that their capacity is kept.
  void done() {
    if (demo_) primitives_ = std::move(frame_.primitives);
  }

 private:
  bool demo_;
  ImGuiContext* context_ = nullptr;
  vey_render::ui::TexturesDelta atlas_;
  vey_render::ui::UiPrimitives primitives_;
  vey_render::ui::UiFrame frame_;
};

void frames(benchmark::State& state, bool demo) {
  if (!std::getenv("DISPLAY") || SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no display");
    return;
  }
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 1280, 720, SDL_WINDOW_VULKAN);
  auto record = vey_common::isolation::record::StuckRecord::make([] {}, 1s).value();
  auto settings = vey_render::quality::RenderSettings::defaults();
  settings.present_mode = vk::PresentMode::Immediate;
  {
    auto tree = Gpu::build(record.recorded(), window, false, settings);
    if (!tree) {
      state.SkipWithError("the GPU did not build");
      return;
    }
    Gpu& gpu = tree->value();
    Toolkit toolkit(demo);
    std::uint64_t drawn = 0;
    const auto frame = [&] {
      auto f = gpu.frame(window, {{}, toolkit.next()});
      toolkit.done();
      if (f && std::holds_alternative<Drawn>(*f)) ++drawn;
    };
    for (int i = 0; i < 10; ++i) frame();  // the pipeline pool's end and the first growths
    const auto before = allocations.load();
    for (auto _ : state) frame();
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
    state.counters["drawn"] = benchmark::Counter(static_cast<double>(drawn), benchmark::Counter::kAvgIterations);
    gpu.context().device.poll(vk::Wait::yes);
    tree->finish_dropping(5s);
  }
  SDL_DestroyWindow(window);
}
void GpuFrameNoViews(benchmark::State& state) { frames(state, false); }
void GpuFrameDemoWindow(benchmark::State& state) { frames(state, true); }
BENCHMARK(GpuFrameNoViews)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(GpuFrameDemoWindow)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
