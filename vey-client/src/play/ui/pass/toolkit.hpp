#pragma once
// The UI toolkit (Dear ImGui 1.86) as the client runs it: one context with the toolkit's default
// font, fed by the input queue, giving a `UiFrame` each frame.
//
//   UiToolkit ui;
//   ui.inputs().push(input);                          // every UI input of a window event
//   ui.begin({.width = 1280, .height = 720, .pixels_per_point = 1, .seconds = dt});
//   ImGui::Begin("…"); … ImGui::End();                // the frame's layout
//   gpu.frame({…, ui.end()});
//
// The first frame's `UiFrame` carries the font atlas as texture 0. One toolkit at a time is
// current (the toolkit keeps its context in a global); main thread only.
#include <imgui.h>

#include <optional>

#include "vey-client/src/play/ui/pass/queue.hpp"
#include "vey-render/src/ui/frame.hpp"

namespace vey_client::play::ui::pass {

struct FrameShape {
  float width = 0;   // points
  float height = 0;  // points
  float pixels_per_point = 1.0f;
  float seconds = 1.0f / 60.0f;  // since the last frame; above zero
};

class UiToolkit {
 public:
  UiToolkit();
  ~UiToolkit();
  UiToolkit(const UiToolkit&) = delete;
  UiToolkit& operator=(const UiToolkit&) = delete;

  [[nodiscard]] InputQueue& inputs() { return inputs_; }

  // Makes this toolkit current, applies the inputs this frame takes and starts the frame.
  void begin(const FrameShape& shape);
  // Ends the frame and gives what it drew, at the frame's scale.
  [[nodiscard]] vey_render::ui::UiFrame end();
  // The same into a frame kept from an earlier one, whose lists keep their room: once the UI's
  // size settles, a frame allocates nothing here. What the kept frame held is replaced, labels
  // included.
  void end(vey_render::ui::UiFrame& kept);

 private:
  ImGuiContext* context_ = nullptr;
  InputQueue inputs_;
  float pixels_per_point_ = 1.0f;
  std::optional<vey_render::ui::ImageDelta> atlas_;  // built, not yet handed out
  bool atlas_sent_ = false;
};

}  // namespace vey_client::play::ui::pass
