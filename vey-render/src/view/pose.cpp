/*
 * Builds the camera's orbit rotation from half-angle sines and cosines, and places the eye by
 * turning +z with it.
 */
#include "vey-render/src/view/pose.hpp"

#include <cmath>

#include "shader-common/src/motion.hpp"

namespace vey_render::view {

vec4 orbit_rotation(float yaw, float pitch) {
  const float s1 = std::sin(-yaw / 2.0f);
  const float c1 = std::cos(-yaw / 2.0f);
  const float s2 = std::sin(-pitch / 2.0f);
  const float c2 = std::cos(-pitch / 2.0f);
  // The product (0, s1, 0, c1) × (s2, 0, 0, c2) multiplied out; the other order would flip z's
  // sign.
  return vec4(c1 * s2, s1 * c2, -s1 * s2, c1 * c2);
}

std::optional<GridPos> orbit_eye(GridPos target, float distance_m, float yaw, float pitch) {
  const vec3 back = vey_shader_common::rotate(orbit_rotation(yaw, pitch), vec3(0.0f, 0.0f, 1.0f));
  return target.moved(back * distance_m);
}

}  // namespace vey_render::view
