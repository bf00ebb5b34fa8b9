#pragma once
// The UI's input queue: the inputs the toolkit was handed, kept between frames, and each frame
// applied to the toolkit as far as it can take them without losing one. The toolkit (Dear ImGui
// 1.86) reads its input state once a frame, so a press and a release of one button between two
// frames would cancel out; here the release waits for the next frame.
//
//   queue.push(input);                   // what the UI pass hands the toolkit, as it comes
//   …
//   queue.apply(ImGui::GetIO());         // once a frame, before ImGui::NewFrame()
//   ImGui::NewFrame();
//
// Per frame, inputs are applied in arrival order until one would be a second change of a key or
// button already changed this frame, or a pointer move after a button change (the press must be
// seen where it happened); it and all after it wait for the next frame. Keys are applied through
// the key table (a key without a toolkit key changes nothing); the modifiers set the toolkit's
// (its Ctrl is the command modifier; its Super stays up); raw motion and buttons past the fifth
// are not the toolkit's and change nothing. Main thread only.
#include <imgui.h>

#include <cstddef>
#include <deque>

#include "vey-client/src/play/ui/pass/input.hpp"

namespace vey_client::play::ui::pass {

class InputQueue {
 public:
  void push(UiInput input);
  // Applies what this frame takes to `io` (pointer place, buttons, wheel, keys and modifiers,
  // typed characters, focus) and keeps the rest.
  void apply(ImGuiIO& io);
  [[nodiscard]] std::size_t waiting() const { return waiting_.size(); }

 private:
  std::deque<UiInput> waiting_;
};

}  // namespace vey_client::play::ui::pass
