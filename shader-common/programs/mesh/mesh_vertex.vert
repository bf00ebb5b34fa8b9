#version 460
// mesh: mesh_vertex.
#include "bindings.glsl"
// The rock depth pre-pass and the equal-depth colour pass must compute the same depth.
invariant gl_Position;
#include "place.glsl"
void main() { place_vertex(); }
