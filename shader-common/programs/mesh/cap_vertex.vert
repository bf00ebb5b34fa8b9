#version 460
// mesh: cap_vertex. A cap is the inside of a near object: its pipelines cull front faces, so where
// the near plane cuts the mesh its back faces show, drawn flat. Only the view's near objects have
// caps.
#include "bindings.glsl"
#include "place.glsl"
void main() {
  VisibleRow row = instance_row();
  place_vertex(row);
  if ((row.near & kNearObjectBit) == 0u) gl_Position = vec4(0.0);
}
