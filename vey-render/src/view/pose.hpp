#pragma once
// The camera of a view and the orbit maths that place its eye around what it looks at.
//
//   const vec4 rotation = orbit_rotation(yaw, pitch);
//   if (auto eye = orbit_eye(focus, distance, yaw, pitch)) …   // else the camera sits at the focus
//
// Yaw 0, pitch 0 puts the eye on +z of the target, looking back along −z; a positive pitch raises
// the eye (+y) and a positive yaw moves it towards −x.
#include <cstdint>
#include <optional>

#include "shader-common/src/units.hpp"

namespace vey_render::view {

using vey_shader_common::GridPos;
using vey_shader_common::vec3;
using vey_shader_common::vec4;

// Written by the orbit camera each frame.
struct CameraPose {
  std::uint32_t orbiting;  // 1: the eye is the orbit eye; 0: the orbit eye left the grid, the eye is the focus
  float distance_m;        // the orbit distance
  GridPos eye;
  vec4 rotation;  // unit quaternion x, y, z, w
  float fov;      // vertical field of view, radians
  friend bool operator==(const CameraPose&, const CameraPose&) = default;
};

// A turn by −yaw about +y after a turn by −pitch about +x.
[[nodiscard]] vec4 orbit_rotation(float yaw, float pitch);
// The target moved by `distance_m` along +z turned by orbit_rotation; none when the eye would
// leave the grid (or a figure is not a number).
[[nodiscard]] std::optional<GridPos> orbit_eye(GridPos target, float distance_m, float yaw, float pitch);

}  // namespace vey_render::view
