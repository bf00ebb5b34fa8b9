/*
 * Resets a Ui's field-bound state and queues its input, merging consecutive raw motions.
 */
#include "vey-client/src/play/ui/ui.hpp"

namespace vey_client::play::ui {

void Ui::new_field(vey_shader_common::GridPos focus) {
  camera.rig = CameraRig::placed_at(focus);
  watch.kept_overlays.reset();
  watch.burial.clear();
  camera.match_start_seen.reset();
}

void Ui::input(const pass::UiInput& input) {
  const auto* motion = std::get_if<pass::RawMotion>(&input);
  // Looks at the last entry alone, so another input between two motions keeps them apart and the
  // order holds.
  auto* last = inputs_.empty() ? nullptr : std::get_if<pass::RawMotion>(&inputs_.back());
  if (motion != nullptr && last != nullptr) {
    last->dx += motion->dx;
    last->dy += motion->dy;
    return;
  }
  inputs_.push_back(input);
}

}  // namespace vey_client::play::ui
