/*
 * Works out where a ship's mark stands on screen by adding the push offset stored under the ship's
 * id to the projected mark; a ship without an offset keeps its projected point.
 */
#include "vey-client/src/play/ui/labels/mark_place.hpp"

#include <cmath>

#include "vey-client/src/play/ui/screen_mark.hpp"
#include "vey-client/src/play/ui/view.hpp"

namespace vey_client::play::ui::labels {

std::optional<MarkPlace> mark_place(const PictureView& view, const push::Push& push, const camera::Projection& camera,
                                    vey_render::view::RenderTime time, vey_protocol::ShipId ship) {
  const auto mark = screen_mark(view, ship, time, camera.view);
  if (!mark) return std::nullopt;
  const vey_shader_common::vec2* offset = push.offsets.find(ship);
  const float dx = offset != nullptr ? offset->x : 0.0f;
  const float dy = offset != nullptr ? offset->y : 0.0f;
  // `fmax` passes over a NaN, so a radius that is not a number also becomes 11.
  return MarkPlace{{mark->at.x + dx, mark->at.y + dy}, std::fmax(mark->radius_px, kLeastMarkRadius)};
}

}  // namespace vey_client::play::ui::labels
