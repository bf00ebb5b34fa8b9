#version 460
// trails: scan_wants. One invocation: exclusive prefixes of the blocks' wants above the threshold
// (their total is A, counts word 3), then of their wants at it.
#include "bindings.glsl"
layout(local_size_x = 1) in;
void main() {
  if (gl_GlobalInvocationID.x != 0u || counts.length() < 4) return;
  uint blocks = slot_block_count();
  uint above = 0u;
  for (uint b = 0u; b < blocks; ++b) {
    uint n = slot_blocks[2u * b];
    slot_blocks[2u * b] = above;
    above += n;
  }
  counts[3] = above;
  uint at = 0u;
  for (uint b = 0u; b < blocks; ++b) {
    uint n = slot_blocks[2u * b + 1u];
    slot_blocks[2u * b + 1u] = at;
    at += n;
  }
}
