#version 460
// sky: flare_vertex. Instance 0 the glow, 1 the streak, 2 the ring: a quad around the sun's
// screen position; an element with no strength, or a sun behind the camera, is dropped.
#include "bindings.glsl"
layout(std140, set = 0, binding = 3) uniform CoverageBlock { vec4 coverage; };
layout(location = 0) out vec2 q;
layout(location = 1) flat out vec3 tint;
layout(location = 2) flat out uint element;
void main() {
  uint e = uint(gl_InstanceIndex);
  vec2 corner = vec2((gl_VertexIndex & 1) == 1 ? 1.0 : -1.0, (gl_VertexIndex & 2) == 2 ? 1.0 : -1.0);
  vec4 c = sun_clip(view.view_projection, light.direction);
  q = corner;
  element = e;
  tint = vec3(0.0);
  gl_Position = vec4(0.0, 0.0, -1.0, 1.0);  // outside the depth range: dropped
  // Unused by triangles; written because the validation layer (1.3.239) looks for the point
  // size in every vertex program of a module that a point-list pipeline uses.
  gl_PointSize = 1.0;
  if (!(c.w > 0.0)) return;
  vec2 s = vec2(c.x / c.w, c.y / c.w);
  float strength = flare_strength(params, e, flare_distance(s.x, s.y, view.viewport.x / view.viewport.y), coverage.x);
  if (!(strength > 0.0)) return;
  vec2 h = flare_half_size(params, e, view.viewport.y / view.viewport.x);
  tint = flare_colour(light.sun_radiance) * strength;
  gl_Position = vec4(s.x + corner.x * h.x, s.y + corner.y * h.y, 0.0, 1.0);
}
