#pragma once
// The orbit draft's geometry: the first plane of a new orbit from how the ship moves about its
// centre, the draft's tilt and lean as the camera sees them, the radius under the pointer, and the
// order a finished draft sends. (`OrbitDraft` itself lives with the drafting slot.)
//
//   draft.normal = *orbit::first_normal(r, v);              // none: a non-number motion
//   draft.reach(centre_place, projection, x, y);            // pointer moved
//   ui.send({ship, command::Movement{orbit::movement_of(draft)}}, in);   // right press
#include <optional>
#include <utility>

#include "protocol/src/orders.hpp"
#include "protocol/src/space.hpp"
#include "shader-common/src/units.hpp"
#include "vey-client/src/play/ui/camera/projection.hpp"
#include "vey-client/src/play/ui/drafting.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::ui {
class PictureView;
}

namespace vey_client::play::ui::orbit {

// No orbit is drafted nearer its centre than this.
inline constexpr float kLeastRadiusM = 300.0f;
// Below this speed relative to its centre a ship's new orbit lies flat.
inline constexpr float kLeastSpeedMps = 5.0f;
// A cross product below this share of the product of its factors' lengths counts as none: the
// ship moves straight toward or away from its centre.
inline constexpr float kRadialShare = 0.001f;
// Radians of tilt per pixel of pointer motion (pointer up tilts positive), and the tilt's limit.
inline constexpr float kTiltPerPixel = -0.01f;
inline constexpr float kTiltLimit = 1.5707964f;

// The orbit plane's normal for a ship at `r` from its centre moving at `v` relative to it: the
// plane of the motion, its normal pointing up or level; flat (vertical) for a slow or radial
// motion; none when the motion is not a number.
[[nodiscard]] std::optional<vey_protocol::Direction> first_normal(vey_shader_common::vec3 r_m,
                                                                  vey_shader_common::vec3 v_mps);

// The centre's place and velocity (m/s) this frame; none when it is gone or off the grid.
[[nodiscard]] std::optional<std::pair<vey_shader_common::GridPos, vey_shader_common::vec3>> place_and_velocity(
    const vey_protocol::OrbitCentre& centre, const PictureView& view, const camera::Projection& projection,
    vey_render::view::RenderTime time);

// The radius as sent: whole metres, halves away from zero, saturating, a non-number as 0.
[[nodiscard]] std::uint32_t sent_radius_m(float radius_m);

// The movement a finished draft sends.
[[nodiscard]] vey_protocol::movement::Orbit movement_of(const OrbitDraft& draft);

}  // namespace vey_client::play::ui::orbit
