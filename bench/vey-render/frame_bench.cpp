// `Gpu::frame` on a 1280×720 window with no views and an empty UI: what the frame driver adds to
// an empty frame. Compare with LayerClearAndPresent (surface_bench) run on the same display and
// LP_NUM_THREADS. Needs an X display (run under Xvfb); without one it reports nothing.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "bench/support/allocation_counter.hpp"
#include "vey-common/src/isolation/record.hpp"
#include "vey-render/src/gpu/gpu.hpp"

namespace {

using namespace vey_render::gpu;
using namespace std::chrono_literals;

void GpuFrameNoViews(benchmark::State& state) {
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
    std::uint64_t drawn = 0;
    const auto frame = [&] {
      auto f = gpu.frame(window, {});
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
BENCHMARK(GpuFrameNoViews)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
