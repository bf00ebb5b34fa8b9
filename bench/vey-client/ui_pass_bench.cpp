// An idle frame of the UI pass (its input queue, its facade's layers and merge, the copy into a
// kept frame) against the toolkit alone laying out the same hundred widgets, with the same copy
// into kept primitives; and the heap allocations of the pass's steady frame (the goal is none).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdint>

#include "bench/support/allocation_counter.hpp"
#include "bench/support/bare_toolkit.hpp"
#include "bench/support/ui_pass_loop.hpp"
#include "vey-client/src/play/ui/pass/ui_pass.hpp"
#include "vey-render/src/face/ui.hpp"

namespace {

namespace pass = vey_client::play::ui::pass;

constexpr float kWidth = 1280;
constexpr float kHeight = 720;
constexpr ImGuiWindowFlags kWindowFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar |
                                          ImGuiWindowFlags_NoCollapse;

// A hundred widgets: fifty labels and fifty buttons, in two columns.
void hundred_widgets() {
  for (int i = 0; i < 50; ++i) {
    ImGui::PushID(i);
    ImGui::TextUnformatted("a label of the panel");
    ImGui::SameLine(300);
    (void)ImGui::Button("a button");
    ImGui::PopID();
  }
}

void BM_UiPassIdleFrame(benchmark::State& state) {
  pass::UiPass ui;
  vey_render::ui::UiFrame kept;
  const pass::FrameShape shape{.width = kWidth, .height = kHeight};
  const auto layout = [](pass::UiContext& context) {
    context.begin_area("widgets", {{0, 0}, {kWidth, kHeight}});
    hundred_widgets();
    context.end_area();
  };
  vey_bench::time_ui_pass(state, ui, shape, kept, layout);
  state.counters["vertices"] = static_cast<double>(kept.primitives.vertices().size());
}
BENCHMARK(BM_UiPassIdleFrame);

void BM_BareToolkitFrame(benchmark::State& state) {
  const vey_bench::BareToolkit toolkit(kWidth, kHeight);
  vey_render::ui::UiPrimitives kept;
  const auto frame = [&] {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({kWidth, kHeight});
    ImGui::Begin("widgets", nullptr, kWindowFlags);
    hundred_widgets();
    ImGui::End();
    ImGui::Render();
    kept.assign(*ImGui::GetDrawData());
  };
  for (int i = 0; i < 10; ++i) frame();
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    frame();
    benchmark::DoNotOptimize(kept.vertices().data());
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
  state.counters["vertices"] = static_cast<double>(kept.vertices().size());
}
BENCHMARK(BM_BareToolkitFrame);

}  // namespace
