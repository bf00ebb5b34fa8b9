#version 460
// smoke: expand::clear. The occupancy words of the frame start empty.
#include "bindings.glsl"
layout(local_size_x = 64) in;
layout(std430, set = 1, binding = 0) buffer Occupancy { uint occupancy[]; };
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i < 2305u && i < uint(occupancy.length())) occupancy[i] = 0u;
}
