// Places a mesh vertex by the visible row of its instance: the draw record gives the first row,
// the instance index the row within the draw.
layout(location = 0) in vec3 vertex_position;
layout(location = 1) in vec3 vertex_normal;
layout(location = 2) in vec2 vertex_uv;
layout(location = 0) out vec3 world_position;  // relative to the camera, metres
layout(location = 1) out vec3 world_normal;    // rotated, neither scaled nor normalised
layout(location = 2) out vec2 texture_uv;
layout(location = 3) flat out uint fade_word;
layout(location = 4) flat out uint near_word;

// The row of this instance; a row past the table reads as nothing there: scale 0 collapses the
// instance to a point.
VisibleRow instance_row() {
  uint draw = draw_uniform.draw_index;
  uint first = draw < uint(draws.length()) ? draws[draw].first_visible : 0xFFFFFFFFu;
  uint index = first + uint(gl_InstanceIndex);
  VisibleRow row = VisibleRow(vec3(0.0), 0.0, vec4(0.0, 0.0, 0.0, 1.0), 0u, 0u, 127u, 0u);
  if (first != 0xFFFFFFFFu && index >= first && index < uint(visible.length())) row = visible[index];
  return row;
}

void place_vertex(VisibleRow row) {
  vec3 p = rotate(row.rotation, vertex_position * row.scale) + row.position;
  world_position = p;
  world_normal = rotate(row.rotation, vertex_normal);
  texture_uv = vertex_uv;
  fade_word = row.fade;
  near_word = row.near;
  gl_Position = camera.view_projection * vec4(p, 1.0);
}
