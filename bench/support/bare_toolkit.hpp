#pragma once
// A toolkit context of its own for a bare benchmark: the frame's size and step set, no settings
// file, vertex offsets on (as the renderer takes them), and the toolkit's font atlas built, so that
// the first timed frame does not pay for it. The context that was current comes back at the end.
//
//   vey_bench::BareToolkit bare(1280, 720);
//   ImGui::NewFrame(); … ImGui::Render(); kept.assign(*ImGui::GetDrawData());
#include <imgui.h>

#include "vey-render/src/face/ui.hpp"

namespace vey_bench {

class BareToolkit {
 public:
  BareToolkit(float width, float height) : previous_(ImGui::GetCurrentContext()), context_(ImGui::CreateContext()) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {width, height};
    io.DeltaTime = 1.0f / 60.0f;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    (void)vey_render::ui::font_atlas_image(*io.Fonts);
  }
  ~BareToolkit() {
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous_);
  }
  BareToolkit(const BareToolkit&) = delete;
  BareToolkit& operator=(const BareToolkit&) = delete;

 private:
  ImGuiContext* previous_;
  ImGuiContext* context_;
};

}  // namespace vey_bench
