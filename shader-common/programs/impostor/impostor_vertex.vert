#version 460
// impostor: impostor_vertex. A square facing the camera over the instance's bounding sphere, and
// the three atlas views nearest to the direction it is seen from.
#include "bindings.glsl"
#include "place.glsl"
layout(location = 0) out vec3 quad_position;  // relative to the camera, metres
layout(location = 1) flat out vec4 quad_rotation;
layout(location = 2) flat out vec3 quad_centre;
layout(location = 3) flat out float quad_scale;
layout(location = 4) flat out uvec3 quad_views;
layout(location = 5) flat out vec3 quad_weights;
layout(location = 6) flat out uint quad_fade;

void main() {
  VisibleRow row = quad_row();
  vec3 centre;
  float d, r;
  quad_rotation = row.rotation;
  quad_scale = row.scale;
  quad_fade = row.fade;
  if (!place_sphere(row, centre, d, r)) {
    gl_Position = vec4(0.0);
    quad_position = vec3(0.0);
    quad_centre = vec3(0.0);
    quad_views = uvec3(0u);
    quad_weights = vec3(0.0);
    return;
  }
  float h = quad_half_size(d, r);
  vec3 towards = centre / d;
  QuadAxes axes = quad_axes(towards);
  vec2 s = corner_signs(uint(gl_VertexIndex));
  vec3 p = centre + (axes.right * s.x + axes.up * s.y) * h;
  gl_Position = camera.view_projection * vec4(p, 1.0);
  quad_position = p;
  quad_centre = centre;
  vec3 seen_from = unit_or_zero(rotate(conjugate(row.rotation), -centre));
  ViewCells cells = view_cells(octahedral_uv(seen_from), quad.views_per_side);
  quad_views = uvec3(cells.first, cells.second, cells.third);
  quad_weights = cells.weights;
}
