#version 460
// lights: ranks at most eight large lights (larger key, then smaller source).
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "lists.glsl"
layout(local_size_x = 64) in;

// The ordering words of 64 candidates at a time; not large: key 0 and source all ones, which
// orders before nothing.
shared uint tile_key[64];
shared uint tile_source[64];
shared uint tile_large[64];

void main() {
  uint i = gl_GlobalInvocationID.x;
  uint local = gl_LocalInvocationID.x;
  uint n = min(min(counter(kCounterCandidates), light_cap()), uint(candidates.length()));
  bool in_range = i < n && i < ranks.length() && counts.length() >= kCounterWords;
  bool large = in_range && candidates[i].large != 0u;
  uint key = in_range ? candidates[i].key : 0u;
  uint source = in_range ? candidates[i].light.source : 0u;
  uint before = 0u;
  for (uint base = 0u; base < n; base += 64u) {
    uint j = base + local;
    tile_large[local] = j < n ? candidates[j].large : 0u;
    tile_key[local] = j < n ? candidates[j].key : 0u;
    tile_source[local] = j < n ? candidates[j].light.source : 0xFFFFFFFFu;
    barrier();
    for (uint k = 0u; large && k < 64u && base + k < n; ++k) {
      if (tile_large[k] == 0u) continue;
      uint other = tile_key[k];
      if (other > key || (other == key && tile_source[k] < source)) ++before;
    }
    barrier();
  }
  if (!in_range) return;
  uint rank = large && before < kMaxLargeLights ? before : kRankNone;
  ranks[i] = rank;
  atomicAdd(counts[rank == kRankNone ? kCounterOther : kCounterLarge], 1u);
}
