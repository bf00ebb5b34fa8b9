#version 460
// mesh: mesh_vertex.
#include "bindings.glsl"
// The rock depth pre-pass and the equal-depth colour pass must compute the same depth.
invariant gl_Position;
#include "place.glsl"
void main() {
  VisibleRow row = instance_row();
  place_vertex(row);
  // A near object faded out whole draws nothing: its cap stands in for it.
  if ((row.near & kNearObjectBit) != 0u && (row.near & kFadeLevelMask) == 0u) gl_Position = vec4(0.0);
}
