#version 460
// trails: free. One invocation per ring below P: a ring not in use, or released longer ago than
// the fade time, is zeroed whole; a ring in use whose owner is gone (no owner, a slot beyond W or
// the missile table, a free missile row, or a row since taken by another missile) is released.
#include "bindings.glsl"
layout(local_size_x = 64) in;
void main() {
  uint r = gl_GlobalInvocationID.x;
  if (r >= pool_rings()) return;
  TrailRing ring = rings[r];
  float age = ring_age(ring.base_tick);
  if ((ring.flags & kTrailInUse) == 0u) {
    rings[r] = zero_ring();
    return;
  }
  if ((ring.flags & kTrailReleased) != 0u) {
    if (age - ring.release_time > smoke_word(0u)) rings[r] = zero_ring();
    return;
  }
  bool gone = ring.owner == 0u || ring.owner - 1u >= owner_slots() || ring.owner - 1u >= uint(missiles.length());
  if (!gone) {
    MissileRow row = missiles[ring.owner - 1u];
    gone = row.chain_word == 0u || row.start_tick != ring.owner_launch;
  }
  if (gone) {
    rings[r].flags = ring.flags | kTrailReleased;
    rings[r].owner = 0u;
    rings[r].release_time = age;
  }
}
