// Places a mesh vertex by the visible row of its instance: the draw record gives the first row,
// the instance index the row within the draw.
layout(location = 0) in vec3 vertex_position;
layout(location = 1) in vec3 vertex_normal;
layout(location = 2) in vec2 vertex_uv;
layout(location = 0) out vec3 surface_position;  // relative to the camera, metres
layout(location = 1) out vec3 surface_normal;
layout(location = 2) out vec2 surface_uv;

void place_vertex() {
  uint draw = draw_uniform.draw_index;
  uint first = draw < uint(draws.length()) ? draws[draw].first_visible : 0u;
  uint index = first + uint(gl_InstanceIndex);
  // A row past the table reads as nothing there: scale 0 collapses the instance to a point.
  VisibleRow row = VisibleRow(vec3(0.0), 0.0, vec4(0.0, 0.0, 0.0, 1.0), 0u, 0u, 127u, 0u);
  if (index < uint(visible.length())) row = visible[index];
  vec3 p = rotate(row.rotation, vertex_position * row.scale) + row.position;
  surface_position = p;
  surface_normal = rotate(row.rotation, vertex_normal);
  surface_uv = vertex_uv;
  gl_Position = camera.view_projection * vec4(p, 1.0);
}
