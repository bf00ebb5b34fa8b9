#version 460
// lights: admits the lights at the exact threshold in order (larger key, then smaller source).
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "lists.glsl"
layout(local_size_x = 64) in;

// The ordering words of 64 ties at a time: the count is n² over 64-byte records otherwise.
shared uint tile_key[64];
shared uint tile_source[64];

void main() {
  uint i = gl_GlobalInvocationID.x;
  uint local = gl_LocalInvocationID.x;
  uint n = min(min(counter(kCounterTies), kMaxTies), uint(ties.length()));
  uint slots = counter(kCounterSlotsSecond);
  bool in_range = i < n;
  uint key = in_range ? ties[i].key : 0u;
  uint source = in_range ? ties[i].light.source : 0u;
  uint before = 0u;
  for (uint base = 0u; base < n; base += 64u) {
    uint j = base + local;
    tile_key[local] = j < n ? ties[j].key : 0u;
    tile_source[local] = j < n ? ties[j].light.source : 0xFFFFFFFFu;
    barrier();
    for (uint k = 0u; in_range && k < 64u && base + k < n; ++k) {
      uint other = tile_key[k];
      if (other > key || (other == key && tile_source[k] < source)) ++before;
    }
    barrier();
  }
  if (in_range && before < slots) add_candidate(ties[i]);
}
