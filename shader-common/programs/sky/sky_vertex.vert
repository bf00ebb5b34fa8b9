#version 460
// sky: sky_vertex. One triangle over the whole viewport at depth 0 (infinitely far); the drawn
// sun's size and radiance are the same for every pixel, so they are worked out here.
#include "bindings.glsl"
layout(location = 0) out vec2 ndc;
layout(location = 1) flat out float sin_drawn;
layout(location = 2) flat out vec3 disc;
void main() {
  vec2 corner = vec2(gl_VertexIndex == 1 ? 3.0 : -1.0, gl_VertexIndex == 2 ? 3.0 : -1.0);
  ndc = corner;
  float pixel = pixel_angle(view.inverse_view_projection, view.viewport.y);
  float drawn = drawn_radius(light.radius, pixel, params.sun_min_pixels);
  sin_drawn = sin(drawn);
  disc = disc_radiance(light.sun_radiance, light.radius, drawn);
  gl_Position = vec4(corner, 0.0, 1.0);
  // Unused by triangles; written because the validation layer (1.3.239) looks for the point
  // size in every vertex program of a module that a point-list pipeline uses.
  gl_PointSize = 1.0;
}
