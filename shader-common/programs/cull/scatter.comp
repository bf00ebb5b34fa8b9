#version 460
// cull: scatter. One invocation per block of 64 objects: the block's entries, in object order,
// written to their buckets' visible rows after the earlier blocks' entries.
#define WRITE_ROWS
#include "bindings.glsl"
#include "parts.glsl"
#include "walk.glsl"
layout(local_size_x = 8) in;  // kWalkWorkgroup: one SIMD width, so the walks spread over threads
void main() {
  uint b = gl_GlobalInvocationID.x;
  if (b < workgroups()) walk(b);
}
