#version 460
// mesh: cap_vertex. FIXME: the caps of kinds cut by the near plane place their vertices here;
// until then a cap draws the mesh as it is.
#include "bindings.glsl"
#include "place.glsl"
void main() { place_vertex(); }
