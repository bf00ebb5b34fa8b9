#version 460
// lights: writes the kept lights in final order: ranked first, then by depth code and source.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "lists.glsl"
layout(local_size_x = 64) in;

// The ordering words of 64 candidates at a time; a ranked one: depth code all ones.
shared uint tile_code[64];
shared uint tile_source[64];

void main() {
  uint i = gl_GlobalInvocationID.x;
  uint local = gl_LocalInvocationID.x;
  uint n = min(min(min(counter(kCounterCandidates), light_cap()), uint(candidates.length())), uint(ranks.length()));
  bool in_range = i < n;
  uint rank = in_range ? ranks[i] : kRankNone;
  uint code = in_range ? candidates[i].depth_code : 0u;
  uint source = in_range ? candidates[i].light.source : 0u;
  uint before = 0u;
  for (uint base = 0u; base < n; base += 64u) {
    uint j = base + local;
    bool unranked = j < n && ranks[j] == kRankNone;
    tile_code[local] = unranked ? candidates[j].depth_code : 0xFFFFFFFFu;
    tile_source[local] = unranked ? candidates[j].light.source : 0xFFFFFFFFu;
    barrier();
    for (uint k = 0u; in_range && rank == kRankNone && k < 64u && base + k < n; ++k) {
      uint other = tile_code[k];
      if (other < code || (other == code && tile_source[k] < source)) ++before;
    }
    barrier();
  }
  if (!in_range) return;
  uint index = rank == kRankNone ? counter(kCounterLarge) + before : rank;
  if (index >= kMaxLights || index >= lights.length() || index >= slices.length()) return;
  Light l = candidates[i].light;
  lights[index] = l;
  slices[index] = light_slices(l, camera.view_projection);
}
