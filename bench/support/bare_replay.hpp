#pragma once
// The floor of a UI frame: the draw calls one frame made, recorded once on the recording context,
// drawn again straight onto a bare toolkit draw list with the toolkit's own font (no facade, no
// layers, no layout, no painters), and the draw data copied out as a frame would be.
//
//   vey_bench::BareReplay bare(recorded, 1600, 1000);
//   for (auto _ : state) bare.frame();
#include <imgui.h>

#include <type_traits>
#include <variant>
#include <vector>

#include "vey-client/tests/support/ui/recording_context.hpp"
#include "vey-render/src/ui/frame.hpp"

namespace vey_bench {

class BareReplay {
 public:
  using Rec = vey_client::play::ui::pass::testing::RecordingUiContext;

  BareReplay(const Rec& recorded, float width, float height)
      : recorded_(recorded), previous_(ImGui::GetCurrentContext()), context_(ImGui::CreateContext()) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {width, height};
    io.DeltaTime = 1.0f / 60.0f;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    (void)vey_render::ui::font_atlas_image(*io.Fonts);
  }
  ~BareReplay() {
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous_);
  }
  BareReplay(const BareReplay&) = delete;
  BareReplay& operator=(const BareReplay&) = delete;

  void frame() {
    namespace pass = vey_client::play::ui::pass;
    const auto colour = [](pass::Premul c) { return pass::straight(c); };
    ImGui::NewFrame();
    ImDrawList* list = ImGui::GetForegroundDrawList();
    ImFont* font = ImGui::GetFont();
    for (const auto& call : recorded_.calls()) {
      std::visit(
          [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, Rec::RectFill>) {
              list->AddRectFilled({c.rect.min.x, c.rect.min.y}, {c.rect.max.x, c.rect.max.y}, colour(c.colour));
            } else if constexpr (std::is_same_v<C, Rec::RectStroke>) {
              list->AddRect({c.rect.min.x, c.rect.min.y}, {c.rect.max.x, c.rect.max.y}, colour(c.stroke.colour), 0, 0,
                            c.stroke.width);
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
            } else if constexpr (std::is_same_v<C, Rec::Text>) {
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
    ImGui::Render();
    kept_.assign(*ImGui::GetDrawData());
  }
  [[nodiscard]] const vey_render::ui::UiPrimitives& kept() const { return kept_; }

 private:
  const Rec& recorded_;
  ImGuiContext* previous_;
  ImGuiContext* context_;
  vey_render::ui::UiPrimitives kept_;
  std::vector<ImVec2> points_;
};

}  // namespace vey_bench
