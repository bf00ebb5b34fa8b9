#pragma once
// Points under the pointer for the drafts: on a level plane (paths, formation slots, the facing arm
// as a move), on a sphere round an anchor (the facing arm as a sphere), and the facing arm's length.
//
//   if (auto at = facing::on_plane(projection, point, x, y, height_m)) point = *at;
//   const float arm = facing::aim_reach_m(anchor, ship, view, projection);
//
// A hit further than `kRayReachM` along the ray does not count: the plane is then met at the
// horizon of the pointer's bearing, as far out as the point itself lies.
#include <optional>

#include "protocol/src/ids.hpp"
#include "shader-common/src/units.hpp"
#include "vey-client/src/play/ui/camera/projection.hpp"

namespace vey_client::play::ui {
class PictureView;
}

namespace vey_client::play::ui::facing {

// The furthest hit on a plane that counts, in metres along the pointer ray.
inline constexpr float kRayReachM = 250000.0f;
// The aim sphere: this share of its distance from the camera, and never smaller than the floor.
inline constexpr float kSphereShare = 0.09f;
inline constexpr float kSphereFloorM = 30.0f;
// The aim arm: this share of its distance from the camera, and at least this many body lengths.
inline constexpr float kArmShare = 0.2f;
inline constexpr float kArmBodies = 6.0f;

// Where the pointer ray meets the level plane at `height_m`; when it meets it behind the camera or
// past the reach, the point that far out along the ray's bearing as `point` lies (horizontally)
// from the camera. None when the place leaves the grid.
[[nodiscard]] std::optional<vey_shader_common::GridPos> on_plane(const camera::Projection& projection,
                                                                 vey_shader_common::GridPos point, float x, float y,
                                                                 float height_m);

// Where the pointer ray leaves the aim sphere round `centre`; a ray that misses it gives the
// sphere's point nearest the ray. None when the place leaves the grid.
[[nodiscard]] std::optional<vey_shader_common::GridPos> on_sphere(const camera::Projection& projection,
                                                                  vey_shader_common::GridPos centre, float x, float y);

// The facing arm's length at `anchor` for `ship`: a fifth of its distance from the camera, or six
// of the ship's body lengths when that is longer (when the body file is loaded).
[[nodiscard]] float aim_reach_m(vey_shader_common::GridPos anchor, vey_protocol::ShipId ship, const PictureView& view,
                                const camera::Projection& projection);

}  // namespace vey_client::play::ui::facing
