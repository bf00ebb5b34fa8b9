#version 460
// lights: admits the lights at the exact threshold in order (larger key, then smaller source).
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "lists.glsl"
layout(local_size_x = 64) in;
void main() {
  uint i = gl_GlobalInvocationID.x;
  uint n = min(min(counter(kCounterTies), kMaxTies), uint(ties.length()));
  if (i >= n) return;
  uint slots = counter(kCounterSlotsSecond);
  LightCandidate c = ties[i];
  uint before = 0u;
  for (uint j = 0u; j < n && before < slots; ++j) {
    LightCandidate o = ties[j];
    if (o.key > c.key || (o.key == c.key && o.light.source < c.light.source)) ++before;
  }
  if (before < slots) add_candidate(c);
}
