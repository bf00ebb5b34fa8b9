// The vertex programs' placing of an instance.

// The row of this instance of the slot's draw; a row past the table reads as the empty row
// (scale 0: nothing drawn).
VisibleRow quad_row() {
  uint record = quad.draw_record;
  uint first = record < uint(draws.length()) ? draws[record].first_visible : 0u;
  uint index = first + uint(gl_InstanceIndex);
  VisibleRow row = VisibleRow(vec3(0.0), 0.0, vec4(0.0, 0.0, 0.0, 1.0), 0u, 0u, 127u, 0u);
  if (index < uint(visible.length())) row = visible[index];
  return row;
}

// The instance's bounding centre relative to the camera, and its radius; false when the camera is
// inside the sphere or the scale is not positive, where nothing is drawn.
bool place_sphere(VisibleRow row, out vec3 centre, out float d, out float r) {
  centre = row.position + rotate(row.rotation, quad.centre * row.scale);
  d = length3(centre);
  r = quad.radius * row.scale;
  return row.scale > 0.0 && d > r;
}

// The quad corner of vertex index v: bit 0 the right sign, bit 1 the up sign (clear: −1).
vec2 corner_signs(uint v) { return vec2((v & 1u) != 0u ? 1.0 : -1.0, (v & 2u) != 0u ? 1.0 : -1.0); }
