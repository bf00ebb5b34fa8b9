#pragma once
// The in-match UI of one shown match, as far as the play root reads it: the camera rig, whose
// current pose is the pose the match view draws first, and the overlays it last handed to the
// renderer. The in-match UI grows the rest (drafts and menus) around it.
//
//   Ui ui = Ui::at(field_focus);                      // a new match
//   ui.new_field(other_focus);                        // the play field changed
//   ui.kept_overlays.reset();                         // a rejoin's new scene on the same field
//   const CameraPose pose = ui.camera().pose();
//   ui.input(input);                                  // an input the UI toolkit did not take
#include <optional>
#include <vector>

#include "shader-common/src/units.hpp"
#include "vey-client/src/play/ui/pass/input.hpp"
#include "vey-render/src/overlay/kept.hpp"
#include "vey-render/src/view/pose.hpp"

namespace vey_client::play::ui {

// The orbit camera: it looks at `focus` from `distance_m` away, turned by yaw and pitch.
struct CameraRig {
  vey_shader_common::GridPos focus;
  float distance_m;
  float yaw;    // radians
  float pitch;  // radians
  float fov;    // vertical, radians

  // The rig's start: the focus seen from far out, above and behind.
  [[nodiscard]] static CameraRig looking_at(vey_shader_common::GridPos focus);
  // The eye on the orbit; the focus itself (not orbiting) when the orbit eye leaves the grid.
  [[nodiscard]] vey_render::view::CameraPose pose() const;
};

class Ui {
 public:
  // The UI of a new match, its camera focused at `focus`.
  [[nodiscard]] static Ui at(vey_shader_common::GridPos focus) { return Ui(CameraRig::looking_at(focus)); }
  // Resets what depends on the field: the camera goes back to its start at `focus`, and the
  // overlays kept for the old field's scene go with it.
  void new_field(vey_shader_common::GridPos focus) {
    camera_ = CameraRig::looking_at(focus);
    kept_overlays.reset();
  }

  // Queues `input` for the in-match UI's next frame. A raw motion that follows a raw motion at the
  // queue's end is added into it (the deltas summed), so a fast mouse costs one input a frame.
  void input(const pass::UiInput& input);
  // The inputs queued since the queue was last emptied, in order.
  [[nodiscard]] const std::vector<pass::UiInput>& inputs() const { return inputs_; }
  // FIXME: the in-match UI's frame reads the queue; until it does, each frame empties it here.
  void drop_inputs() { inputs_.clear(); }
  // Whether the in-match UI holds the pointer (a camera drag under way, the radial menu open):
  // the UI toolkit then takes no press nor scroll. FIXME: neither exists yet.
  [[nodiscard]] bool holds_pointer() const { return false; }

  [[nodiscard]] const CameraRig& camera() const { return camera_; }
  [[nodiscard]] CameraRig& camera() { return camera_; }

  // The overlays last handed to the renderer: only overlays that differ from them are handed out.
  // A new scene holds none, so a rejoin that keeps the UI clears them and the next frame hands the
  // overlays out whole.
  std::optional<vey_render::overlay::Overlays> kept_overlays;

 private:
  explicit Ui(CameraRig camera) : camera_(camera) {}
  CameraRig camera_;
  std::vector<pass::UiInput> inputs_;
};

}  // namespace vey_client::play::ui
