#version 460
// trails: count_wants. One invocation per block of 64 owner slots: its wants above the threshold
// bucket and its wants at it.
#include "bindings.glsl"
layout(local_size_x = 64) in;
void main() {
  uint b = gl_GlobalInvocationID.x;
  if (b >= slot_block_count() || counts.length() < 4) return;
  uint threshold = counts[1];
  uint end = min(b * 64u + 64u, owner_slots());
  uint above = 0u;
  uint at = 0u;
  for (uint i = b * 64u; i < end; ++i) {
    uint w = wants[i];
    if (w == kTrailNoWant) continue;
    if (w > threshold) above += 1u;
    if (w == threshold) at += 1u;
  }
  slot_blocks[2u * b] = above;
  slot_blocks[2u * b + 1u] = at;
}
