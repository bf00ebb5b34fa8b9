#version 460
// impostor: dot_vertex. A screen-facing square a pixel wider than the dot's disc around the
// instance's bounding centre.
#include "bindings.glsl"
#include "place.glsl"
layout(location = 0) out vec2 dot_disc;  // pixels from the centre
layout(location = 1) flat out float dot_radius_px;
layout(location = 2) flat out vec3 dot_right;
layout(location = 3) flat out vec3 dot_up;
layout(location = 4) flat out vec3 dot_towards;
layout(location = 5) flat out float dot_size;
layout(location = 6) flat out uint dot_fade;

void main() {
  VisibleRow row = quad_row();
  vec3 centre;
  float d, r;
  dot_fade = row.fade;
  if (!place_sphere(row, centre, d, r)) {
    gl_Position = vec4(0.0);
    dot_disc = vec2(0.0);
    dot_radius_px = 0.0;
    dot_right = dot_up = dot_towards = vec3(0.0);
    dot_size = 0.0;
    return;
  }
  mat4 m = camera.view_projection;
  float projection_scale = length3(vec3(m[0][1], m[1][1], m[2][1]));
  float height = camera.viewport.y;
  dot_size = dot_true_size(r, projection_scale, height, d);
  dot_radius_px = dot_radius(dot_size);
  vec3 towards = centre / d;
  QuadAxes axes = quad_axes(towards);
  float extent = dot_radius_px + 1.0;
  float metres_per_pixel = (2.0 * d) / (projection_scale * height);
  vec2 s = corner_signs(uint(gl_VertexIndex));
  vec3 p = centre + (axes.right * s.x + axes.up * s.y) * (extent * metres_per_pixel);
  gl_Position = camera.view_projection * vec4(p, 1.0);
  dot_disc = s * extent;
  dot_right = axes.right;
  dot_up = axes.up;
  dot_towards = towards;
}
