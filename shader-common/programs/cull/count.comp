#version 460
// cull: count. One invocation per block of 64 objects: per bucket, how many entries the block
// puts there.
#include "bindings.glsl"
#include "parts.glsl"
#include "walk.glsl"
layout(local_size_x = 8) in;  // kWalkWorkgroup: one SIMD width, so the walks spread over threads
void main() {
  uint b = gl_GlobalInvocationID.x;
  if (b < workgroups()) walk(b);
}
