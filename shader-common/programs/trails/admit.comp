#version 460
// trails: admit. One invocation: the ring blocks become exclusive prefixes (F, the free rings, is
// their total); then the buckets are taken from 31 down while their wants fit in F. The first
// bucket that does not fit is the threshold T, with what is left of F for its wants; when every
// on-screen bucket fits, T is 0 and the off-screen wants share the leftover. Last, each block of
// 64 owner slots gets the exclusive prefixes of its wants above T (their total is A) and at T.
// One invocation walking every want costs less than the two dispatches a parallel count and scan
// would wait for.
#include "bindings.glsl"
layout(local_size_x = 1) in;
void main() {
  if (gl_GlobalInvocationID.x != 0u || counts.length() < 4) return;
  uint free_rings = 0u;
  uint blocks = ring_block_count();
  for (uint b = 0u; b < blocks; ++b) {
    uint n = ring_blocks[b];
    ring_blocks[b] = free_rings;
    free_rings += n;
  }
  uint threshold = 0u;
  uint sum = 0u;
  bool passed = false;
  for (uint k = kTrailBuckets - 1u; k >= 1u && !passed; --k) {
    uint n = k < uint(histogram.length()) ? histogram[k] : 0u;
    if (n > free_rings - sum) {
      threshold = k;
      passed = true;
    } else {
      sum += n;
    }
  }

  uint above = 0u;
  uint at = 0u;
  uint slots = owner_slots();
  uint slot_blocks_held = slot_block_count();
  for (uint b = 0u; b < slot_blocks_held; ++b) {
    slot_blocks[2u * b] = above;
    slot_blocks[2u * b + 1u] = at;
    uint end = min(b * 64u + 64u, slots);
    for (uint i = b * 64u; i < end; ++i) {
      uint w = wants[i];
      if (w == kTrailNoWant) continue;
      if (w > threshold) above += 1u;
      if (w == threshold) at += 1u;
    }
  }
  counts[0] = free_rings;
  counts[1] = threshold;
  counts[2] = free_rings - sum;
  counts[3] = above;
}
