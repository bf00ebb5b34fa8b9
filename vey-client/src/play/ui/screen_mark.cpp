/*
 * Projects places given relative to the camera to screen pixels and pairs each with a hull's
 * on-screen radius. A ship's mark comes from the frame's table of drawn places when that has a
 * matching entry; otherwise its drawn place is looked up and goes through the point and radius
 * steps here. An empty result from a step ends the chain.
 */
#include "vey-client/src/play/ui/screen_mark.hpp"

#include <cmath>

#include "shader-common/src/overlay.hpp"
#include "vey-client/src/play/ui/camera/projection.hpp"
#include "vey-client/src/play/ui/drawn_places.hpp"
#include "vey-client/src/play/ui/view.hpp"

namespace vey_client::play::ui {

namespace {
// Keeps the divisor above zero for a ship at the camera's origin.
constexpr float kLeastDistanceM = 0.001f;
}  // namespace

std::optional<vey_shader_common::vec2> screen_point(const vey_shader_common::View& camera,
                                                    vey_shader_common::vec3 metres) {
  const vey_shader_common::vec4 rect(0.0f, 0.0f, camera::at_least(camera.viewport[0], 1.0f),
                                     camera::at_least(camera.viewport[1], 1.0f));
  // The clip place first, then its pixel: the same bits as `project`, the depth worked out once.
  const auto projected =
      vey_shader_common::overlay::draw::project_clip(camera, rect, vey_shader_common::overlay_clip(camera, metres));
  // A place that is not a number projects to no point at all.
  if (!projected || !std::isfinite(projected->pixel.x) || !std::isfinite(projected->pixel.y)) return std::nullopt;
  return projected->pixel;
}

float projected_radius_px(const vey_shader_common::View& camera, float distance_m, float radius_m) {
  // The factors before the radius give pixels per metre: scale 2, height 1000 and distance 100 m
  // make 10, so a 5 m hull spans 50 pixels.
  return camera.projection_scale() * camera.viewport[1] * 0.5f / camera::at_least(distance_m, kLeastDistanceM) * radius_m;
}

std::optional<ScreenMark> screen_mark_at(const vey_shader_common::View& camera, vey_shader_common::vec3 place,
                                         float radius_m) {
  const auto at = screen_point(camera, place);
  if (!at) return std::nullopt;
  // The place is already relative to the camera's origin, so its length is the distance.
  const float distance = std::sqrt(place.x * place.x + place.y * place.y + place.z * place.z);
  return ScreenMark{*at, projected_radius_px(camera, distance, radius_m), place};
}

std::optional<ScreenMark> screen_mark(const PictureView& view, vey_protocol::ShipId ship,
                                      vey_render::view::RenderTime time, const vey_shader_common::View& camera) {
  if (const DrawnPlaces* places = view.drawn_places()) {
    // A ship without an entry is not refused yet; it falls through to the lookup below.
    if (const DrawnPlaces::Entry* entry = places->marked_at(ship, camera, time)) return entry->mark;
  }
  const picture::HeldShip* held = view.contents().ships.held(ship);
  const picture::presence::In* in = held == nullptr ? nullptr : held->in_picture();
  if (in == nullptr || !in->motion) return std::nullopt;
  const auto drawn = view.drawn(ship, camera.origin, time);
  if (!drawn) return std::nullopt;
  return screen_mark_at(camera, drawn->place, view.radius_m(in->appearance.class_id).value_or(0.0f));
}

}  // namespace vey_client::play::ui
