#version 460
// lights: ranks at most eight large lights (larger key, then smaller source).
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "lists.glsl"
layout(local_size_x = 64) in;
void main() {
  uint i = gl_GlobalInvocationID.x;
  uint n = min(min(counter(kCounterCandidates), light_cap()), uint(candidates.length()));
  if (i >= n || i >= ranks.length() || counts.length() < kCounterWords) return;
  LightCandidate c = candidates[i];
  uint rank = kRankNone;
  if (c.large != 0u) {
    uint before = 0u;
    for (uint j = 0u; j < n && before < kMaxLargeLights; ++j) {
      LightCandidate o = candidates[j];
      if (o.large != 0u && (o.key > c.key || (o.key == c.key && o.light.source < c.light.source))) ++before;
    }
    if (before < kMaxLargeLights) rank = before;
  }
  ranks[i] = rank;
  atomicAdd(counts[rank == kRankNone ? kCounterOther : kCounterLarge], 1u);
}
