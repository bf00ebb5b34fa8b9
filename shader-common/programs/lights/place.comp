#version 460
// lights: writes the kept lights in final order: ranked first, then by depth code and source.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "lists.glsl"
layout(local_size_x = 64) in;
void main() {
  uint i = gl_GlobalInvocationID.x;
  uint n = min(min(counter(kCounterCandidates), light_cap()), uint(candidates.length()));
  if (i >= n || i >= ranks.length()) return;
  LightCandidate c = candidates[i];
  uint index = ranks[i];
  if (index == kRankNone) {
    index = counter(kCounterLarge);
    for (uint j = 0u; j < n && j < ranks.length(); ++j) {
      if (ranks[j] != kRankNone) continue;
      LightCandidate o = candidates[j];
      if (o.depth_code < c.depth_code || (o.depth_code == c.depth_code && o.light.source < c.light.source)) ++index;
    }
  }
  if (index >= kMaxLights || index >= lights.length() || index >= slices.length()) return;
  lights[index] = c.light;
  slices[index] = light_slices(c.light, camera.view_projection);
}
