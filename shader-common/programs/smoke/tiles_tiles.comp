#version 460
// smoke: tiles::tiles. One workgroup of 32 lanes a tile.
// FIXME: seats no light yet: every tile gets the empty record (no seat, scale 1.0, no slice
// light), so puffs are lit by their own light, the sky and the sun only.
#include "bindings.glsl"
layout(local_size_x = 32) in;
layout(std430, set = 1, binding = 0) readonly buffer Occupancy { uint occupancy[]; };
layout(std430, set = 1, binding = 1) readonly buffer LightCounts { uint light_counts[]; };
layout(std430, set = 1, binding = 2) readonly buffer Lights { uint list_words[]; };
layout(std430, set = 1, binding = 3) readonly buffer LightMasks { uint light_masks[]; };
layout(std430, set = 1, binding = 4) buffer Tiles { uint tile_words[]; };  // 200 words a tile

void main() {
  uint tile = gl_WorkGroupID.x;
  uint base = tile * 200u;
  if (tile >= 2304u || base + 200u > uint(tile_words.length())) return;
  for (uint w = gl_LocalInvocationID.x; w < 200u; w += 32u) tile_words[base + w] = w == 2u ? floatBitsToUint(1.0) : 0u;
}
