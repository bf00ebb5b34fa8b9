#version 460
// trails: scatter_free. One invocation per block of 64 rings: the block's free rings, ascending,
// into the free list from the block's prefix.
#include "bindings.glsl"
layout(local_size_x = 64) in;
void main() {
  uint b = gl_GlobalInvocationID.x;
  if (b >= ring_block_count()) return;
  uint end = min(b * 64u + 64u, pool_rings());
  uint at = ring_blocks[b];
  for (uint r = b * 64u; r < end; ++r) {
    if ((rings[r].flags & kTrailInUse) != 0u) continue;
    if (at < uint(free_list.length())) free_list[at] = r;
    at += 1u;
  }
}
