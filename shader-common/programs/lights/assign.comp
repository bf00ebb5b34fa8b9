#version 460
// lights: fills the z-bins and each tile's level masks with the binned lights.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "lists.glsl"
// One workgroup is one tile row (a lane a column) against one block of kAssignLights lights. A
// large light covers thousands of tiles; walked by one lane it kept that lane busy while the
// others idled. Here each lane owns its tile: it works out the tile's ray once, and it alone
// writes the tile's level-mask words of this block, so no atomics are needed there.
layout(local_size_x = 64) in;

const uint kNoColumns = 0xFFFFFFFFu;

// The column range (x0 | x1 << 8) of 64 lights in this row, or kNoColumns when one misses it.
shared uint row_columns[64];

void main() {
  uint x = gl_LocalInvocationID.x;
  uint y = gl_WorkGroupID.x;
  uint tile = y * kTileColumns + x;
  uint large = counter(kCounterLarge);
  // The large lights are walked by every pixel already: binning them too would light twice.
  uint end = min(min(large + counter(kCounterOther), kMaxLights), uint(lights.length()));
  uint block_first = gl_WorkGroupID.y * kAssignLights;
  uint first = max(block_first, large);
  uint last = min(block_first + kAssignLights, end);
  mat4 vp = camera.view_projection;
  if (y == 0u) {
    // The z-bins, once per light: row 0's lanes take the block's lights 64 at a time.
    for (uint i = first + x; i < last; i += 64u) {
      Light l = lights[i];
      uint front = light_depth_code(light_front_depth(l, vp));
      uint back = light_depth_code(light_back_depth(l, vp));
      for (uint z = front; z <= back && z < zbins.length(); ++z) {
        atomicMin(zbins[z].first, i);
        atomicMax(zbins[z].last, i);
      }
    }
  }
  bool in_grid = y < kTileRows && tile < kTiles && kTiles + tile < tile_words.length();
  uint occupancy = in_grid ? tile_words[tile] : 0u;
  vec3 ray = tile_ray(camera.view_inverse, x, y);
  float slope = tile_slope(vp, camera.viewport.x, camera.viewport.y);
  float softening = light_word(load_light_params(), 2);
  uint levels = 0u;
  // Every lane reaches every barrier: the loop bounds are the workgroup's own.
  for (uint base = block_first; base < last; base += 64u) {
    uint i = base + x;
    uint columns = kNoColumns;
    if (i >= first && i < last) {
      Light l = lights[i];
      TileRect rect;
      if (light_rect(l, vp, rect) && y >= rect.y0 && y <= rect.y1) columns = rect.x0 | (rect.x1 << 8u);
    }
    row_columns[x] = columns;
    barrier();
    for (uint k = 0u; in_grid && k < 64u; ++k) {
      uint c = row_columns[k];
      if (c == kNoColumns || x < (c & 0xFFu) || x > (c >> 8u)) continue;
      uint light = base + k;
      Light l = lights[light];
      uint level = 0u;
      if (!light_tile_level(l, ray, slope, occupancy, softening, level)) continue;
      uint w = (level * kTiles + tile) * kMaskWords + light / 32u;
      if (w < level_masks.length()) level_masks[w] |= 1u << (light % 32u);
      levels |= 1u << level;
    }
    barrier();
  }
  // Blocks of other lights mark the same tile's levels.
  if (in_grid && levels != 0u) atomicOr(tile_words[kTiles + tile], levels);
}
