#version 460
// trails: free. One invocation per ring below P: a ring not in use, or released longer ago than
// the fade time, is zeroed whole; a ring in use whose owner is gone (no owner, a slot beyond W or
// the missile table, a free missile row, or a row since taken by another missile) is released.
// A workgroup is one block of 64 rings: its first invocation writes the block's count of rings
// not in use (which admission turns into prefixes) and, as words 2b and 2b + 1 of the free list,
// the block's mask of them, from which `assign` picks the free ring of a rank.
#include "bindings.glsl"
layout(local_size_x = 64) in;

shared uint ring_free[64];

// Whether ring r is free once freed.
bool free_ring(uint r) {
  uint flags = rings[r].flags;
  if ((flags & kTrailInUse) == 0u) {
    // A free ring is zero already unless a stray word says otherwise: only such a ring is written.
    if (!ring_is_zero(r)) rings[r] = zero_ring();
    return true;
  }
  float age = ring_age(rings[r].base_tick);
  if ((flags & kTrailReleased) != 0u) {
    if (age - rings[r].release_time > smoke_word(0u)) {
      rings[r] = zero_ring();
      return true;
    }
    return false;
  }
  uint owner = rings[r].owner;
  bool gone = owner == 0u || owner - 1u >= owner_slots() || owner - 1u >= uint(missiles.length());
  if (!gone) gone = missiles[owner - 1u].chain_word == 0u || missiles[owner - 1u].start_tick != rings[r].owner_launch;
  if (gone) {
    rings[r].flags = flags | kTrailReleased;
    rings[r].owner = 0u;
    rings[r].release_time = age;
  }
  return false;
}

void main() {
  uint r = gl_GlobalInvocationID.x;
  uint i = gl_LocalInvocationID.x;
  ring_free[i] = r < pool_rings() && free_ring(r) ? 1u : 0u;
  barrier();
  uint b = gl_WorkGroupID.x;
  if (i != 0u || b >= ring_block_count()) return;
  uvec2 mask = uvec2(0u);
  for (uint k = 0u; k < 32u; ++k) {
    mask.x |= ring_free[k] << k;
    mask.y |= ring_free[k + 32u] << k;
  }
  ring_blocks[b] = uint(bitCount(mask.x) + bitCount(mask.y));
  if (2u * b < uint(free_list.length())) free_list[2u * b] = mask.x;
  if (2u * b + 1u < uint(free_list.length())) free_list[2u * b + 1u] = mask.y;
}
