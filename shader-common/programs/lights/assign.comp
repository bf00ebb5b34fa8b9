#version 460
// lights: fills the z-bins and each tile's level masks with the binned lights.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "lists.glsl"
layout(local_size_x = 64) in;
void main() {
  uint i = gl_GlobalInvocationID.x;
  uint y = gl_GlobalInvocationID.y;
  uint large = counter(kCounterLarge);
  // The large lights are walked by every pixel already: binning them too would light twice.
  if (i < large || i >= kMaxLights || i >= large + counter(kCounterOther) || i >= lights.length() || y >= kTileRows)
    return;
  Light l = lights[i];
  mat4 vp = camera.view_projection;
  if (y == 0u) {
    uint front = light_depth_code(light_front_depth(l, vp));
    uint back = light_depth_code(light_back_depth(l, vp));
    for (uint z = front; z <= back && z < zbins.length(); ++z) {
      atomicMin(zbins[z].first, i);
      atomicMax(zbins[z].last, i);
    }
  }
  TileRect rect;
  if (!light_rect(l, vp, rect) || y < rect.y0 || y > rect.y1) return;
  float slope = tile_slope(vp, camera.viewport.x, camera.viewport.y);
  float softening = light_word(load_light_params(), 2);
  for (uint x = rect.x0; x <= rect.x1; ++x) {
    uint tile = y * kTileColumns + x;
    if (tile >= kTiles || tile >= tile_words.length()) continue;
    uint level = 0u;
    if (!light_tile_level(l, tile_ray(camera.view_inverse, x, y), slope, tile_words[tile], softening, level)) continue;
    uint w = (level * kTiles + tile) * kMaskWords + i / 32u;
    if (w < level_masks.length()) atomicOr(level_masks[w], 1u << (i % 32u));
    if (kTiles + tile < tile_words.length()) atomicOr(tile_words[kTiles + tile], 1u << level);
  }
}
