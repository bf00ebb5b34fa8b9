#version 460
// trails: assign. One invocation per block of 64 owner slots (dispatched by `admit`, not at all
// when no want is admitted), walking its slots in order: every
// want above the threshold is admitted, a want at it while its rank among those is below the
// leftover. An admitted want takes the free ring of its rank (ascending) and starts it at
// its missile's position now: no joint yet, in use with a live head, the slot as its owner.
#include "bindings.glsl"
layout(local_size_x = 64) in;

// The free ring of rank `index` in ascending order: the last block whose prefix does not pass the
// rank holds it, at the rank's place among the set bits of the block's mask of free rings.
uint free_ring(uint index) {
  uint lo = 0u;
  uint hi = ring_block_count();
  while (hi - lo > 1u) {
    uint mid = (lo + hi) / 2u;
    if (ring_blocks[mid] <= index) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  uint rank = index - ring_blocks[lo];
  uint word = 2u * lo;
  uint bits = word < uint(free_list.length()) ? free_list[word] : 0u;
  uint low = uint(bitCount(bits));
  if (rank >= low) {
    rank -= low;
    word += 1u;
    bits = word < uint(free_list.length()) ? free_list[word] : 0u;
  }
  for (uint k = 0u; k < rank; ++k) bits &= bits - 1u;
  return bits == 0u ? 0xFFFFFFFFu : (word % 2u) * 32u + lo * 64u + uint(findLSB(bits));
}
void main() {
  uint b = gl_GlobalInvocationID.x;
  if (b >= slot_block_count() || counts.length() < 4) return;
  uint free_rings = counts[0];
  uint threshold = counts[1];
  uint leftover = counts[2];
  uint above_total = counts[3];
  uint above = slot_blocks[2u * b];
  uint at = slot_blocks[2u * b + 1u];
  uint end = min(b * 64u + 64u, owner_slots());
  for (uint i = b * 64u; i < end; ++i) {
    uint w = wants[i];
    if (w == kTrailNoWant) continue;
    uint index;
    if (w > threshold) {
      index = above;
      above += 1u;
    } else if (w == threshold) {
      uint rank = at;
      at += 1u;
      if (rank >= leftover) continue;
      index = above_total + rank;
    } else {
      continue;
    }
    if (index >= free_rings || i >= uint(missiles.length()) || ring_block_count() == 0u) continue;
    uint q = free_ring(index);
    if (q >= pool_rings()) continue;
    MissileRow row = missiles[i];
    TrailRing ring = zero_ring();
    ring.origin = trail_motion_at(row, params_tick(), params_fraction());
    ring.base_tick = params_tick();
    ring.seed = trail_seed(i, row.start_tick);
    ring.flags = kTrailInUse | kTrailLiveHead;
    ring.owner = i + 1u;
    ring.owner_launch = row.start_tick;
    ring.head_joint.time = params_fraction() * 0.05;
    rings[q] = ring;
    owners[i] = q + 1u;
  }
}
