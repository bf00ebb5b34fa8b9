// `Gpu::frame` on a 1280×720 window with no views: with an empty UI, against the same frame on
// the layer alone (`LayerClearAndPresent`: acquire, the "Clear" pass, present), and with the UI
// toolkit's demo window. `GpuFrameOverLayerClear` runs one of each per iteration, on two windows,
// so that both see the same load; its `ratio` is the frame driver's wall time over the layer's
// (the goal: at most 1.25), `cpu_ratio` the same for the main thread's CPU time. `allocations`
// counts heap allocations per frame once the frames settled. Every `Gpu` frame is timed after its
// pipelines are built and warmed. Measured (medians of 5, LP_NUM_THREADS=8, the shared machine
// loaded by other builds, load 30 to 38): `ratio` 1.02, `cpu_ratio` 1.42.
// Needs an X display (run under Xvfb); without one it reports nothing.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "bench/support/allocation_counter.hpp"
#include "bench/vey-render/bench_device.hpp"
#include "vey-common/src/isolation/record.hpp"
#include "vey-render/src/gpu_root/gpu.hpp"
#include "vey-render/src/ui/frame.hpp"

namespace {

using namespace vey_render::bench;
using namespace std::chrono_literals;
using vey_render::gpu::Drawn;
using vey_render::gpu_root::Gpu;
using Clock = std::chrono::steady_clock;

// The pipeline pool's build and warm-up on a loaded machine: minutes, not more.
constexpr auto kBuildLimit = 10min;

// Frames of the toolkit: none (an empty UI), or the demo window with the font atlas set once.
class ToolkitFrames {
 public:
  explicit ToolkitFrames(bool demo) : demo_(demo) {
    if (!demo_) return;
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
    io.DeltaTime = 1.0f / 60.0f;
    atlas_.set[vey_render::ui::kFontAtlasId] = {vey_render::ui::font_atlas_image(*io.Fonts)};
  }
  ~ToolkitFrames() {
    if (context_) ImGui::DestroyContext(context_);
  }
  ToolkitFrames(const ToolkitFrames&) = delete;
  ToolkitFrames& operator=(const ToolkitFrames&) = delete;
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

// A built `Gpu` on its own window, drawing frames with `toolkit`'s UI. Before any timing it draws
// frames until every pipeline is built and warmed (the pool's threads and the warm-up's
// submissions would otherwise share the timed frames), then ten more for the first growths.
class GpuFrames {
 public:
  static std::optional<GpuFrames> make(bool demo) {
    SDL_Window* window = bench_window();
    if (window == nullptr) return std::nullopt;
    return std::optional<GpuFrames>(std::in_place, window, demo);
  }
  GpuFrames(SDL_Window* window, bool demo) : window_(window), toolkit_(demo) {
    auto settings = vey_render::quality::RenderSettings::defaults();
    settings.present_mode = vk::PresentMode::Immediate;
    if (auto built = Gpu::build(record_.recorded(), window_, false, settings)) tree_.emplace(std::move(*built));
    if (!tree_) return;
    const auto limit = Clock::now() + kBuildLimit;
    while (!tree_->value().warmed() && Clock::now() < limit) frame();
    if (!tree_->value().warmed()) return;
    warmed_ = true;
    for (int i = 0; i < 10; ++i) frame();
  }
  GpuFrames(const GpuFrames&) = delete;
  GpuFrames& operator=(const GpuFrames&) = delete;
  ~GpuFrames() {
    if (tree_) {
      tree_->value().context().device.poll(vk::Wait::yes);
      tree_->finish_dropping(5s);
      tree_.reset();
    }
    SDL_DestroyWindow(window_);
  }

  // Built, with every pipeline built and warmed.
  [[nodiscard]] bool built() const { return tree_.has_value() && warmed_; }
  void frame() {
    auto f = tree_->value().frame(window_, {{}, toolkit_.next()});
    toolkit_.done();
    if (f && std::holds_alternative<Drawn>(*f)) ++drawn;
  }

  std::uint64_t drawn = 0;

 private:
  SDL_Window* window_;
  vey_common::isolation::record::StuckRecord record_ =
      vey_common::isolation::record::StuckRecord::make([] {}, 1s).value();
  std::optional<vey_common::isolation::tree::SpawnTree<Gpu>> tree_;
  ToolkitFrames toolkit_;
  bool warmed_ = false;
};

// The layer's clear and present on its own device and window.
class LayerFrames {
 public:
  explicit LayerFrames(SDL_Window* window)
      : window_(window), surface_(vk::Surface::create(s_.instance, window).value()), queue_(s_.device.queue()) {
    surface_.configure(s_.device, {vk::TextureFormat::Bgra8UnormSrgb, kWidth, kHeight, vk::PresentMode::Immediate});
  }
  LayerFrames(const LayerFrames&) = delete;
  LayerFrames& operator=(const LayerFrames&) = delete;
  ~LayerFrames() {
    s_.device.poll(vk::Wait::yes);
    SDL_DestroyWindow(window_);
  }
  void frame() { clear_and_present(s_.device, queue_, surface_); }

 private:
  SDL_Window* window_;
  BenchDevice s_ = BenchDevice::make();
  vk::Surface surface_;
  vk::Queue queue_;
};

void count_allocations(benchmark::State& state, std::uint64_t before) {
  state.counters["allocations"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}

void gpu_frames(benchmark::State& state, bool demo) {
  auto gpu = GpuFrames::make(demo);
  if (!gpu || !gpu->built()) {
    state.SkipWithError(gpu ? "the GPU or its pipelines did not build" : "no display");
    return;
  }
  const auto drawn_before = gpu->drawn;
  const auto before = allocations.load();
  for (auto _ : state) gpu->frame();
  count_allocations(state, before);
  state.counters["drawn"] =
      benchmark::Counter(static_cast<double>(gpu->drawn - drawn_before), benchmark::Counter::kAvgIterations);
}
void GpuFrameNoViews(benchmark::State& state) { gpu_frames(state, false); }
void GpuFrameDemoWindow(benchmark::State& state) { gpu_frames(state, true); }
BENCHMARK(GpuFrameNoViews)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(GpuFrameDemoWindow)->Unit(benchmark::kMicrosecond)->UseRealTime();

void LayerClearAndPresent(benchmark::State& state) {
  SDL_Window* window = bench_window();
  if (window == nullptr) {
    state.SkipWithError("no display");
    return;
  }
  LayerFrames layer(window);
  for (int i = 0; i < 10; ++i) layer.frame();
  const auto before = allocations.load();
  for (auto _ : state) layer.frame();
  count_allocations(state, before);
}
BENCHMARK(LayerClearAndPresent)->Unit(benchmark::kMicrosecond)->UseRealTime();

// This thread's CPU time: what the frame costs the main thread, apart from the driver's own
// threads; on a loaded machine it varies far less than the wall time.
Clock::duration thread_cpu_now() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Wall and CPU time of one span of work, summed over the iterations.
struct Spent {
  Clock::duration wall{};
  Clock::duration cpu{};

  template <class Work>
  void add(Work&& work) {
    const auto wall_start = Clock::now();
    const auto cpu_start = thread_cpu_now();
    work();
    cpu += thread_cpu_now() - cpu_start;
    wall += Clock::now() - wall_start;
  }
};

// One frame of each per iteration, timed apart; the iteration's time is both. `ratio` and
// `cpu_ratio` are the frame driver's wall and main-thread CPU time over the layer's.
void GpuFrameOverLayerClear(benchmark::State& state) {
  auto gpu = GpuFrames::make(false);
  if (!gpu || !gpu->built()) {
    state.SkipWithError(gpu ? "the GPU or its pipelines did not build" : "no display");
    return;
  }
  LayerFrames layer(bench_window());
  for (int i = 0; i < 10; ++i) layer.frame();
  Spent in_gpu;
  Spent in_layer;
  for (auto _ : state) {
    in_gpu.add([&] { gpu->frame(); });
    in_layer.add([&] { layer.frame(); });
  }
  const auto micros = [&](Clock::duration d) {
    return benchmark::Counter(std::chrono::duration<double, std::micro>(d).count(), benchmark::Counter::kAvgIterations);
  };
  const auto over = [](Clock::duration a, Clock::duration b) {
    return b.count() > 0 ? static_cast<double>(a.count()) / static_cast<double>(b.count()) : 0.0;
  };
  state.counters["gpu_frame_us"] = micros(in_gpu.wall);
  state.counters["layer_clear_us"] = micros(in_layer.wall);
  state.counters["ratio"] = over(in_gpu.wall, in_layer.wall);
  state.counters["cpu_ratio"] = over(in_gpu.cpu, in_layer.cpu);
}
BENCHMARK(GpuFrameOverLayerClear)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
