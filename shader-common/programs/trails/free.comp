#version 460
// trails: free. One invocation per ring below P: a ring not in use, or released longer ago than
// the fade time, is zeroed whole; a ring in use whose owner is gone (no owner, a slot beyond W or
// the missile table, a free missile row, or a row since taken by another missile) is released.
// A ring still in use sets its bit in "trail blocks".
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

// Both ways of freeing share the one zeroing store: a CPU driver runs every store a workgroup
// reaches, taken or not.
void main() {
  uint r = gl_GlobalInvocationID.x;
  if (r >= pool_rings()) return;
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
  // The ring's bit in its block's mask of rings in use, from which `admit` finds the free ones
  // without reading every ring's flags on its one workgroup.
  if ((flags & kTrailInUse) != 0u && !zero) {
    uint word = 2u * (r / 64u) + (r / 32u) % 2u;
    if (word < uint(block_words.length())) atomicOr(block_words[word], 1u << (r % 32u));
  }
}
