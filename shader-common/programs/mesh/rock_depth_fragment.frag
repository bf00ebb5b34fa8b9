#version 460
// mesh: rock_depth_fragment, the depth pre-pass of the rocks (colour writes off). FIXME: the near
// fade and the level-of-detail dither set the coverage alpha with the mesh shading.
#include "bindings.glsl"
layout(location = 0) out vec4 colour;
void main() { colour = vec4(0.0, 0.0, 0.0, 1.0); }
