#version 460
// mesh: mesh_fragment.
#include "bindings.glsl"
#include "shade.glsl"
void main() { colour = vec4(headlight(material_albedo()), 1.0); }
