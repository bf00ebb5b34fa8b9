#version 460
// trails: free. One invocation per 32 rings below P (the rings of one word of the free list),
// each ring in turn: a ring not in use, or released longer ago than the fade time, is zeroed
// whole; a ring in use whose owner is gone (no owner, a slot beyond W or the missile table, a free
// missile row, or a row since taken by another missile) is released. The word then holds the mask
// of the rings left free, so that `admit` counts a block's free rings from two words and `assign`
// finds the free ring of a rank in them. An invocation owns its word whole, so no atomic and no
// barrier gathers the bits, and a CPU driver pays its fixed cost per invocation 32 times less.
#include "bindings.glsl"
layout(local_size_x = 64) in;

// The ring's five four-word quarters: a ring not in use is checked for stray words in five loads
// rather than twenty.
layout(std430, set = 1, binding = 0) readonly buffer RingQuarters { uvec4 ring_quarters[]; };

bool quarters_zero(uint r) {
  uvec4 any = ring_quarters[r * 5u] | ring_quarters[r * 5u + 1u] | ring_quarters[r * 5u + 2u] |
              ring_quarters[r * 5u + 3u] | ring_quarters[r * 5u + 4u];
  return (any.x | any.y | any.z | any.w) == 0u;
}

// Frees or releases ring r; true when it stays in use. Both ways of freeing share the one zeroing
// store.
bool free_ring(uint r) {
  uint flags = rings[r].flags;
  bool zero = false;
  if ((flags & kTrailInUse) == 0u) {
    // A free ring is zero already unless a stray word says otherwise: only such a ring is written.
    zero = !quarters_zero(r);
  } else {
    float age = ring_age(rings[r].base_tick);
    if ((flags & kTrailReleased) != 0u) {
      zero = age - rings[r].release_time > smoke_word(0u);
    } else {
      uint owner = rings[r].owner;
      bool gone = owner == 0u || owner - 1u >= owner_slots() || owner - 1u >= uint(missiles.length());
      if (!gone) gone = missiles[owner - 1u].chain_word == 0u || missiles[owner - 1u].start_tick != rings[r].owner_launch;
      if (gone) {
        rings[r].flags = flags | kTrailReleased;
        rings[r].owner = 0u;
        rings[r].release_time = age;
      }
    }
  }
  if (zero) rings[r] = zero_ring();
  return (flags & kTrailInUse) != 0u && !zero;
}

void main() {
  uint word = gl_GlobalInvocationID.x;
  uint rings_held = pool_rings();
  if (word >= (rings_held + 31u) / 32u) return;
  uint first = word * 32u;
  uint n = min(rings_held - first, 32u);
  uint in_use = 0u;
  for (uint k = 0u; k < n; ++k) {
    if (free_ring(first + k)) in_use |= 1u << k;
  }
  uint held = n == 32u ? 0xFFFFFFFFu : (1u << n) - 1u;
  if (word < uint(free_list.length())) free_list[word] = held & ~in_use;
}
