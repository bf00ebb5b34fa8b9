/*
 * Fills the scene light record on the CPU, scaling the ambient but not the sun.
 */
#include "shader-common/src/sky.hpp"

namespace vey_shader_common::sky {

SceneLight scene_light(vec3 direction, float radius, vec3 sun_radiance, const std::array<vec3, 9>& sh,
                       float ambient_scale) {
  // The empty braces clear `zero`, which no later line sets.
  SceneLight light{};
  light.direction = direction;
  light.radius = radius;
  light.sun_radiance = sun_radiance;
  for (std::size_t i = 0; i < sh.size(); ++i) light.sh[i] = vec4(sh[i] * ambient_scale, 0.0f);
  return light;
}

}  // namespace vey_shader_common::sky
