#version 460
// trails: admit. One workgroup of 64 invocations. First each block of 64 rings below P gets its
// count of rings not in use from its mask of them that `sweep` left as words 2b and 2b + 1 of the
// free list (from which `assign` picks the free ring of a rank); then the ring blocks become
// exclusive prefixes (F, the free rings, is their total) and the buckets are taken from 31 down
// while their wants fit in F. The first bucket that does not fit is the threshold T, with what is left of F
// for its wants; when every on-screen bucket fits, T is 0 and the off-screen wants share the
// leftover. Then each block of 64 owner slots gets the exclusive prefixes of its wants above T
// (their total is A) and at T. Last, the work of the kernels after it: `assign` runs only when a
// want is admitted, and `step` only over the ring blocks that hold a ring in use or one that
// `assign` will take (the free rings of rank below the admitted count). One workgroup doing all
// this costs less than the dispatches a count, a scan and a list would each wait for, and its
// invocations meet at barriers, which a CPU driver makes cheap only within a single workgroup.
#include "bindings.glsl"
layout(local_size_x = 64) in;

shared uint threshold_bucket;

uint workgroups_of(uint n) { return min((n + 63u) / 64u, 65535u); }

void main() {
  uint j = gl_LocalInvocationID.x;
  if (gl_WorkGroupID.x != 0u || counts.length() < 4 || dispatch_words.length() < kTrailDispatchWords) return;
  uint ring_blocks_held = ring_block_count();
  for (uint b = j; b < ring_blocks_held; b += 64u) {
    uint low = 2u * b < uint(free_list.length()) ? free_list[2u * b] : 0u;
    uint high = 2u * b + 1u < uint(free_list.length()) ? free_list[2u * b + 1u] : 0u;
    ring_blocks[b] = uint(bitCount(low) + bitCount(high));
  }
  memoryBarrierBuffer();
  barrier();

  if (j == 0u) {
    uint free_rings = 0u;
    for (uint b = 0u; b < ring_blocks_held; ++b) {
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
    counts[0] = free_rings;
    counts[1] = threshold;
    counts[2] = free_rings - sum;
    threshold_bucket = threshold;
  }
  memoryBarrierShared();
  barrier();

  uint threshold = threshold_bucket;
  uint slots = owner_slots();
  uint slot_blocks_held = slot_block_count();
  for (uint b = j; b < slot_blocks_held; b += 64u) {
    uint above = 0u;
    uint at = 0u;
    uint end = min(b * 64u + 64u, slots);
    for (uint i = b * 64u; i < end; ++i) {
      uint w = wants[i];
      if (w == kTrailNoWant) continue;
      if (w > threshold) above += 1u;
      if (w == threshold) at += 1u;
    }
    slot_blocks[2u * b] = above;
    slot_blocks[2u * b + 1u] = at;
  }
  memoryBarrierBuffer();
  barrier();

  if (j != 0u) return;
  uint above = 0u;
  uint at = 0u;
  for (uint b = 0u; b < slot_blocks_held; ++b) {
    uint n_above = slot_blocks[2u * b];
    uint n_at = slot_blocks[2u * b + 1u];
    slot_blocks[2u * b] = above;
    slot_blocks[2u * b + 1u] = at;
    above += n_above;
    at += n_at;
  }
  counts[3] = above;

  // Free rings of rank below `admitted` are the ones `assign` can take.
  uint free_rings = counts[0];
  uint admitted = min(above + min(counts[2], at), free_rings);
  uint stepped = 0u;
  for (uint b = 0u; b < ring_blocks_held; ++b) {
    uint first = ring_blocks[b];
    uint free_here = (b + 1u < ring_blocks_held ? ring_blocks[b + 1u] : free_rings) - first;
    uvec2 rings_here = block_rings(b);
    bool in_use = free_here < uint(bitCount(rings_here.x) + bitCount(rings_here.y));
    bool taken = free_here > 0u && first < admitted;
    if ((in_use || taken) && stepped < uint(step_blocks.length())) {
      step_blocks[stepped] = b;
      stepped += 1u;
    }
  }
  dispatch_words[kTrailAssignDispatch] = admitted > 0u ? workgroups_of(slot_blocks_held) : 0u;
  dispatch_words[kTrailAssignDispatch + 1u] = 1u;
  dispatch_words[kTrailAssignDispatch + 2u] = 1u;
  dispatch_words[kTrailStepDispatch] = stepped;
  dispatch_words[kTrailStepDispatch + 1u] = 1u;
  dispatch_words[kTrailStepDispatch + 2u] = 1u;
}
