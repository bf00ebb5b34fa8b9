#version 460
// mesh: cap_vertex. Only the view's near objects have caps.
// FIXME: the cap's own geometry where the near plane cuts the kind; until then a cap draws the
// mesh as it is.
#include "bindings.glsl"
#include "place.glsl"
void main() {
  VisibleRow row = instance_row();
  place_vertex(row);
  if ((row.near & kNearObjectBit) == 0u) gl_Position = vec4(0.0);
}
