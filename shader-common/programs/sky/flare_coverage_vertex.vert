#version 460
// sky: flare_coverage_vertex. One point at the sun; behind the camera it lies outside the depth
// range and is clipped, so nothing is counted.
#include "bindings.glsl"
layout(location = 0) flat out vec4 sun;
void main() {
  vec4 c = sun_clip(view.view_projection, light.direction);
  sun = c;
  gl_Position = c.w > 0.0 ? vec4(c.x, c.y, 0.0, c.w) : vec4(0.0, 0.0, -1.0, 1.0);
  gl_PointSize = 1.0;  // drawn as a point list
}
