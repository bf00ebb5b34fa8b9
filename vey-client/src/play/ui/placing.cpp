/*
 * Turns pointer movement into a new place for a drafted point, and opens a facing draft for the
 * point that is selected. Dragging works on one of two paths, a shift in height or a hit on a
 * level plane, and both return the place together with its height offset. The facing draft starts
 * from the leg into the point, then lets a facing already stored on the point override it.
 */
#include "vey-client/src/play/ui/placing.hpp"

#include <cmath>

#include "shader-common/src/prelude.hpp"
#include "vey-client/src/play/ui/facing.hpp"
#include "vey-client/src/play/ui/view.hpp"

namespace vey_client::play::ui {

namespace {
using vey_shader_common::GridPos;
using vey_shader_common::vec3;

// Grid coordinates count 128 steps to the metre, so a y of 256 is a height of 2 m.
constexpr float kPlacingGridStepM = 1.0f / 128.0f;

float placing_height_m(GridPos at) { return static_cast<float>(at.y) * kPlacingGridStepM; }
}  // namespace

std::optional<std::pair<GridPos, float>> placing::plane_follow(const camera::Projection& projection, GridPos point,
                                                                bool vertical, float x, float y, float base_height_m,
                                                                float offset_m, float dy) {
  if (vertical) {
    const float distance = vey_shader_common::length3(camera::offset_m(projection.pose.eye, point));
    // At 100 m, with a 1000 px high screen and a projection scale of 2, a pixel spans 100 / (0.5 *
    // 1000 * 2) = 0.1 m, so a dy of -10 raises the point by 1 m. The floor keeps the point movable
    // when the eye sits on it.
    const float per_pixel =
        std::fmax(distance, 0.001f) / (0.5f * projection.height * projection.view.projection_scale());
    const auto raised = point.moved(vec3(0.0f, -dy * per_pixel, 0.0f));
    if (!raised) return std::nullopt;
    // The offset is read back from the moved point, not summed from dy, so place and offset agree.
    return std::pair{*raised, placing_height_m(*raised) - base_height_m};
  }
  const auto on = facing::on_plane(projection, point, x, y, base_height_m + offset_m);
  if (!on) return std::nullopt;
  return std::pair{*on, offset_m};
}

vey_protocol::Direction placing::leg_direction(vec3 d) {
  return vey_protocol::Direction::of(d.x, d.y, d.z).value_or(vey_protocol::Direction{32767, 32767});
}

std::optional<FacingDraft> placing::heading_draft(const PathDraft& draft, const PictureView& view,
                                                  const camera::Projection& projection,
                                                  vey_render::view::RenderTime time) {
  // This also catches an empty path, where 0 >= 0, and guards the indexing below.
  if (draft.selected >= draft.points.size()) return std::nullopt;
  const vey_protocol::Waypoint& point = draft.points[draft.selected];
  const GridPos p = point.at.grid();
  std::optional<GridPos> previous;
  if (draft.selected > 0) {
    previous = draft.points[draft.selected - 1].at.grid();
  } else if (const auto drawn = camera::drawn_at(draft.ship, view, projection, time)) {
    previous = drawn->place;
  }
  if (!previous) return std::nullopt;

  const vey_protocol::Direction leg = leg_direction(camera::offset_m(*previous, p));
  FacingAim aim;
  vey_protocol::Direction direction = leg;
  std::uint16_t roll = 0;
  // Only a direction aim turns the arm; any other aim is carried over while the arm stays along
  // the leg.
  if (point.facing) {
    if (const auto* along = std::get_if<vey_protocol::aim::Direction>(&point.facing->aim)) {
      direction = along->direction;
    } else {
      aim = point.facing->aim;
    }
    if (point.facing->roll) roll = *point.facing->roll;
  }
  const float arm = facing::aim_reach_m(p, draft.ship, view, projection);
  const auto unit = direction.unit();
  // If the arm's end cannot be placed, it falls back to the point itself.
  const GridPos aim_place = p.moved(vec3(unit[0], unit[1], unit[2]) * arm).value_or(p);
  return FacingDraft{aim, aim_place, direction, 0.0f, roll};
}

}  // namespace vey_client::play::ui
