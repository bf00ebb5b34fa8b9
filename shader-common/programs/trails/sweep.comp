#version 460
// trails: sweep. The frame's first dispatch, two kernels side by side: some workgroups free the
// rings (one invocation per 32 rings below P), the rest take each owner slot's want (one
// invocation per slot below W). The two read what the other writes only where the answer is the
// same either way (below), so that the device waits for its workers once rather than twice.
//
// Freeing, each ring of the word in turn: a ring not in use, or released longer ago than the fade
// time, is zeroed whole; a ring in use whose owner is gone (no owner, a slot beyond W or the
// missile table, a free missile row, or a row since taken by another missile) is released. The
// word then holds the mask of the rings left free, so that `admit` counts a block's free rings
// from two words and `assign` finds the free ring of a rank in them. An invocation owns its word
// whole, so no atomic and no barrier gathers the bits, and a CPU driver pays its fixed cost per
// invocation 32 times less.
//
// Wanting: a slot keeps the ring that names it, in use and not released, while its missile row
// still holds the missile that launched it; otherwise its missile wants a ring when it flies a
// chain, has been launched and its motor burns. The want's bucket ranks it by its size on screen
// (0 off screen); the histogram counts the wants per bucket. A slot keeps exactly the rings that
// freeing leaves in use and owned by it (a released ring names no owner), and it reads a ring that
// freeing writes only when it keeps nothing whatever it reads: freeing zeroes a ring not in use or
// released, and releases one whose row no longer holds its missile.
#include "bindings.glsl"
layout(local_size_x = 64) in;

// Whether missile row `row` no longer holds the missile launched at `launch` (or is no row).
bool row_gone(uint row, uint launch) {
  if (row >= uint(missiles.length())) return true;
  uvec4 words = missile_quarters[kMissileQuarters * row + 3u];  // start tick, expiry tick, chain word
  return words.z == 0u || words.x != launch;
}

// Frees or releases ring r; true when it stays in use. Both ways of freeing share the one zeroing
// store. The ring is read as quarters: a ring not in use is checked for stray words in five loads
// rather than twenty, one in use in three.
bool free_ring(uint r) {
  uint at = kRingQuarters * r;
  uvec4 base = ring_quarters[at];
  uvec4 words = ring_quarters[at + 1u];
  uvec4 owned = ring_quarters[at + 2u];
  uint flags = words.w;
  bool zero = false;
  bool released = false;
  if ((flags & kTrailInUse) == 0u) {
    // A free ring is zero already unless a stray word says otherwise: only such a ring is written.
    uvec4 any = base | words | owned | ring_quarters[at + 3u] | ring_quarters[at + 4u];
    zero = (any.x | any.y | any.z | any.w) != 0u;
  } else {
    float age = ring_age(base.w);
    if ((flags & kTrailReleased) != 0u) {
      zero = age - uintBitsToFloat(owned.z) > smoke_word(0u);
    } else {
      uint owner = owned.x;
      released = owner == 0u || owner - 1u >= owner_slots() || row_gone(owner - 1u, owned.y);
      words.w = flags | kTrailReleased;
      owned = uvec4(0u, owned.y, floatBitsToUint(age), owned.w);
    }
  }
  // One store a quarter whichever way the ring changes: a CPU driver runs each store in the
  // program for every eight invocations.
  if (zero) {
    words = uvec4(0u);
    owned = uvec4(0u);
    ring_quarters[at] = uvec4(0u);
    ring_quarters[at + 3u] = uvec4(0u);
    ring_quarters[at + 4u] = uvec4(0u);
  }
  if (zero || released) {
    ring_quarters[at + 1u] = words;
    ring_quarters[at + 2u] = owned;
  }
  return (flags & kTrailInUse) != 0u && !zero;
}

void free_word(uint word) {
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

// Whether slot i keeps ring r: the ring is in use, not released, names the slot, and the slot's
// row still holds the missile it was taken for.
bool keeps(uint i, uint r) {
  uint flags = ring_quarters[kRingQuarters * r + 1u].w;
  uvec4 owned = ring_quarters[kRingQuarters * r + 2u];
  return (flags & (kTrailInUse | kTrailReleased)) == kTrailInUse && owned.x == i + 1u && !row_gone(i, owned.y);
}

void want_slot(uint i) {
  if (i >= owner_slots()) return;
  uint held = owners[i];
  bool kept = held != 0u && held - 1u < pool_rings() && keeps(i, held - 1u);
  if (!kept && held != 0u) owners[i] = 0u;
  uint want = kTrailNoWant;
  if (!kept && i < uint(missiles.length())) {
    MissileRow row = missile_head(i);
    bool launched = int(row.start_tick - params_tick()) <= 0;
    if (row.chain_word != 0u && row.chain_word - 1u < uint(chains.length()) && launched &&
        trail_motor_factor(row.phase, chains[row.chain_word - 1u].flight) > 0.0) {
      GridPos eye = GridPos(camera.camera_grid.x, camera.camera_grid.y, camera.camera_grid.z);
      GridPos at = trail_motion_at(row, uint(camera.camera_grid.w), camera.time_words.x);
      want = trail_bucket(camera.view_projection, grid_metres(at, eye));
      if (want < uint(histogram.length())) atomicAdd(histogram[want], 1u);
    }
  }
  wants[i] = want;
}

// The freeing workgroups lie spread evenly among the wanting ones rather than first: a CPU driver
// hands each of its threads one run of consecutive workgroups, and a freeing workgroup (2,048
// rings) costs as much as dozens of wanting ones (64 slots each), so that gathered at the front
// they all fell to the first thread while the others waited. Freeing workgroup j is workgroup
// floor(j n / f) of the n dispatched, f of them freeing; ceil(g f / n) of those lie before g.
void main() {
  uint f = free_workgroups();
  uint n = max(gl_NumWorkGroups.x, f);
  uint g = gl_WorkGroupID.x;
  uint before = (g * f + n - 1u) / n;
  if (before < f && before * n / f == g) {
    free_word(before * 64u + gl_LocalInvocationID.x);
  } else {
    want_slot((g - before) * 64u + gl_LocalInvocationID.x);
  }
}
