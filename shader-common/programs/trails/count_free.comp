#version 460
// trails: count_free. One invocation per block of 64 rings: the rings of the block below P that are
// not in use.
#include "bindings.glsl"
layout(local_size_x = 64) in;
void main() {
  uint b = gl_GlobalInvocationID.x;
  if (b >= ring_block_count()) return;
  uint end = min(b * 64u + 64u, pool_rings());
  uint n = 0u;
  for (uint r = b * 64u; r < end; ++r) {
    if ((rings[r].flags & kTrailInUse) == 0u) n += 1u;
  }
  ring_blocks[b] = n;
}
