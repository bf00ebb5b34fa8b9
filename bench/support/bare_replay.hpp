#pragma once
// The floor of a UI frame: the draw calls one frame made, recorded once on the recording context,
// drawn again straight onto bare toolkit draw lists (one for the middle layers, one for the tips)
// with the toolkit's own font (no facade, no layers, no layout, no painters), and the draw data
// copied out as a frame would be.
//
//   vey_bench::BareReplay bare(recorded, 1600, 1000);
//   for (auto _ : state) bare.frame();
//
// or, with the usual ten frames of warm-up and the recording's counters:
//
//   vey_bench::time_bare_replay(state, recorded, 1600, 1000);
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <type_traits>
#include <variant>
#include <vector>

#include "bench/support/bare_toolkit.hpp"
#include "vey-client/tests/support/ui/recording_context.hpp"
#include "vey-render/src/face/ui.hpp"

namespace vey_bench {

class BareReplay {
 public:
  using Rec = vey_client::play::ui::pass::testing::RecordingUiContext;

  BareReplay(const Rec& recorded, float width, float height) : recorded_(recorded), toolkit_(width, height) {}

  void frame() {
    namespace pass = vey_client::play::ui::pass;
    const auto colour = [](pass::Premul c) { return pass::straight(c); };
    ImGui::NewFrame();
    ImDrawList* middle = ImGui::GetBackgroundDrawList();
    ImDrawList* tips = ImGui::GetForegroundDrawList();
    ImFont* font = ImGui::GetFont();
    // Each list keeps one clip rectangle of its own, which a recorded clip replaces.
    middle->PushClipRectFullScreen();
    tips->PushClipRectFullScreen();
    for (const auto& call : recorded_.calls()) {
      ImDrawList* list = call.layer && call.layer->order == pass::Order::Tooltip ? tips : middle;
      std::visit(
          [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, Rec::Clip>) {
              list->PopClipRect();
              list->PushClipRect({c.rect.min.x, c.rect.min.y}, {c.rect.max.x, c.rect.max.y});
            } else if constexpr (std::is_same_v<C, Rec::RectFill>) {
              list->AddRectFilled({c.rect.min.x, c.rect.min.y}, {c.rect.max.x, c.rect.max.y}, colour(c.colour));
            } else if constexpr (std::is_same_v<C, Rec::RectStroke>) {
              list->AddRect({c.rect.min.x, c.rect.min.y}, {c.rect.max.x, c.rect.max.y}, colour(c.stroke.colour), 0, 0,
                            c.stroke.width);
            } else if constexpr (std::is_same_v<C, Rec::CircleFill>) {
              list->AddCircleFilled({c.centre.x, c.centre.y}, c.radius, colour(c.colour));
            } else if constexpr (std::is_same_v<C, Rec::CircleStroke>) {
              list->AddCircle({c.centre.x, c.centre.y}, c.radius, colour(c.stroke.colour), 0, c.stroke.width);
            } else if constexpr (std::is_same_v<C, Rec::Line>) {
              list->AddLine({c.from.x, c.from.y}, {c.to.x, c.to.y}, colour(c.stroke.colour), c.stroke.width);
            } else if constexpr (std::is_same_v<C, Rec::Polyline> || std::is_same_v<C, Rec::ConvexFill>) {
              points_.clear();
              for (const auto& p : c.points) points_.push_back({p.x, p.y});
              if constexpr (std::is_same_v<C, Rec::Polyline>) {
                list->AddPolyline(points_.data(), static_cast<int>(points_.size()), colour(c.stroke.colour),
                                  c.closed ? ImDrawFlags_Closed : 0, c.stroke.width);
              } else {
                list->AddConvexPolyFilled(points_.data(), static_cast<int>(points_.size()), colour(c.colour));
              }
            } else if constexpr (std::is_same_v<C, Rec::Fan>) {
              points_.clear();
              points_.push_back({c.centre.x, c.centre.y});
              for (const auto& p : c.rim) points_.push_back({p.x, p.y});
              list->AddConvexPolyFilled(points_.data(), static_cast<int>(points_.size()), colour(c.colour));
            } else if constexpr (std::is_same_v<C, Rec::Text>) {
              // Runs follow one another at half their size a letter: near enough for the floor,
              // which has no layout to ask.
              float x = c.at.x;
              for (const auto& run : c.runs) {
                list->AddText(font, run.style.size, {x, c.at.y}, colour(run.style.colour), run.text.data(),
                              run.text.data() + run.text.size(), c.wrap.value_or(0.0f));
                x += run.style.size * 0.5f * static_cast<float>(run.text.size());
              }
            }
          },
          call.call);
    }
    middle->PopClipRect();
    tips->PopClipRect();
    ImGui::Render();
    kept_.assign(*ImGui::GetDrawData());
  }
  [[nodiscard]] const vey_render::ui::UiPrimitives& kept() const { return kept_; }

 private:
  const Rec& recorded_;
  BareToolkit toolkit_;
  vey_render::ui::UiPrimitives kept_;
  std::vector<ImVec2> points_;
};

// The timed loop of a replay benchmark: ten frames for the lists to reach their size, then one frame
// an iteration, with the recording's call count and the last frame's vertices beside the time.
inline void time_bare_replay(benchmark::State& state, const BareReplay::Rec& recorded, float width, float height) {
  BareReplay bare(recorded, width, height);
  for (int i = 0; i < 10; ++i) bare.frame();
  for (auto _ : state) {
    bare.frame();
    benchmark::DoNotOptimize(bare.kept().vertices().data());
  }
  state.counters["calls"] = static_cast<double>(recorded.calls().size());
  state.counters["vertices"] = static_cast<double>(bare.kept().vertices().size());
}

}  // namespace vey_bench
