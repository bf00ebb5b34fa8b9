#version 460
// mesh: mesh_cap_fragment. FIXME: the cap's coverage and brightness arrive with the mesh shading.
#include "bindings.glsl"
#include "shade.glsl"
void main() { colour = vec4(material_albedo() * camera.time_cap.y, 1.0); }
