#pragma once
// Where a ship's mark sits on the screen before any separation moves it: its drawn position
// projected through the camera view, and the screen radius of its class's hull there. The mark
// separation takes marks whose radius is below its size limit; the labels raise the radius to a
// floor and add the separation's offset.
//
//   if (auto mark = screen_mark(view, ship, time, camera)) place(mark->at, std::fmax(mark->radius_px, 11.0f));
//
// Nothing fails: a ship that is gone, has no motion, is not drawn or lies nearer than the near
// plane has no mark.
#include <optional>

#include "protocol/src/ids.hpp"
#include "shader-common/src/units.hpp"
#include "shader-common/src/view.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::ui {

class PictureView;

// A point relative to the camera view's origin, in metres, on the screen: the viewport raised to
// at least 1 × 1 point. None nearer than the near plane, or for a point that is not a number.
[[nodiscard]] std::optional<vey_shader_common::vec2> screen_point(const vey_shader_common::View& camera,
                                                                  vey_shader_common::vec3 metres);

struct ScreenMark {
  vey_shader_common::vec2 at;  // the projected drawn position, points
  float radius_px;             // the hull radius projected at the ship's distance; 0 for an unknown hull
  vey_shader_common::vec3 place;  // the drawn position, metres from the view's origin
};

// Read from the frame's drawn places when the view lends a table built through `camera` at `time`.
[[nodiscard]] std::optional<ScreenMark> screen_mark(const PictureView& view, vey_protocol::ShipId ship,
                                                    vey_render::view::RenderTime time,
                                                    const vey_shader_common::View& camera);

// The mark of a ship drawn at `place` (metres from the camera's origin) whose hull radius is
// `radius_m`; none where `screen_point` gives none.
[[nodiscard]] std::optional<ScreenMark> screen_mark_at(const vey_shader_common::View& camera,
                                                       vey_shader_common::vec3 place, float radius_m);

// The screen radius of `radius_m` at `distance_m` (nearer than 1 mm counts as 1 mm).
[[nodiscard]] float projected_radius_px(const vey_shader_common::View& camera, float distance_m, float radius_m);

}  // namespace vey_client::play::ui
