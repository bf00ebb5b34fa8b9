#pragma once
// The in-match UI of one shown match, as far as the play root reads it: the camera rig, whose
// current pose is the pose the match view draws first. The in-match UI grows the rest (its kept
// overlays, drafts and menus) around it.
//
//   Ui ui = Ui::at(field_focus);                      // a new match
//   ui.new_field(other_focus);                        // the play field changed
//   const CameraPose pose = ui.camera().pose();
#include "shader-common/src/units.hpp"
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
  // Resets what depends on the field: the camera goes back to its start at `focus`.
  void new_field(vey_shader_common::GridPos focus) { camera_ = CameraRig::looking_at(focus); }

  [[nodiscard]] const CameraRig& camera() const { return camera_; }
  [[nodiscard]] CameraRig& camera() { return camera_; }

 private:
  explicit Ui(CameraRig camera) : camera_(camera) {}
  CameraRig camera_;
};

}  // namespace vey_client::play::ui
