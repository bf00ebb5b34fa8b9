#include "vey-client/src/play/ui/ui.hpp"

namespace vey_client::play::ui {

namespace {
// The start pose: 19 km out, yaw −153°, pitch 0.72 rad, a 50° field of view.
constexpr float kStartDistanceM = 19000.0f;
constexpr float kStartYaw = -2.6703539f;
constexpr float kStartPitch = 0.72f;
constexpr float kStartFov = 0.8726646f;
}  // namespace

CameraRig CameraRig::looking_at(vey_shader_common::GridPos focus) {
  return CameraRig{focus, kStartDistanceM, kStartYaw, kStartPitch, kStartFov};
}

vey_render::view::CameraPose CameraRig::pose() const {
  const auto eye = vey_render::view::orbit_eye(focus, distance_m, yaw, pitch);
  return vey_render::view::CameraPose{eye ? 1u : 0u, distance_m, eye.value_or(focus),
                                      vey_render::view::orbit_rotation(yaw, pitch), fov};
}

void Ui::new_field(vey_shader_common::GridPos focus) {
  camera_ = CameraRig::looking_at(focus);
  kept_overlays.reset();
  burial = BurialCache{};
  match_start_seen.reset();
}

void Ui::input(const pass::UiInput& input) {
  const auto* motion = std::get_if<pass::RawMotion>(&input);
  auto* last = inputs_.empty() ? nullptr : std::get_if<pass::RawMotion>(&inputs_.back());
  if (motion != nullptr && last != nullptr) {
    last->dx += motion->dx;
    last->dy += motion->dy;
    return;
  }
  inputs_.push_back(input);
}

}  // namespace vey_client::play::ui
