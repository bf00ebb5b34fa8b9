#version 460
// lights: fills the z-bins and each tile's level masks with the binned lights.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "lists.glsl"
// One workgroup per light, its lanes taking the light's tiles in turn: a large light covers
// thousands of tiles, and walked by one lane it kept that lane busy while the others idled.
layout(local_size_x = 64) in;
void main() {
  uint lane = gl_LocalInvocationID.x;
  uint i = gl_WorkGroupID.x;
  uint large = counter(kCounterLarge);
  // The large lights are walked by every pixel already: binning them too would light twice.
  if (i < large || i >= kMaxLights || i >= large + counter(kCounterOther) || i >= lights.length()) return;
  Light l = lights[i];
  mat4 vp = camera.view_projection;
  uint front = light_depth_code(light_front_depth(l, vp));
  uint back = light_depth_code(light_back_depth(l, vp));
  for (uint z = front + lane; z <= back && z < zbins.length(); z += 64u) {
    atomicMin(zbins[z].first, i);
    atomicMax(zbins[z].last, i);
  }
  TileRect rect;
  if (!light_rect(l, vp, rect)) return;
  uint width = rect.x1 - rect.x0 + 1u;
  uint count = width * (rect.y1 - rect.y0 + 1u);
  float slope = tile_slope(vp, camera.viewport.x, camera.viewport.y);
  float softening = light_word(load_light_params(), 2);
  // Lane n takes tiles n, n + 64, … of the rectangle, row by row. The column and row are stepped
  // rather than divided out per tile: vector integer division is done lane by lane on a CPU.
  uint step_x = 64u % width;
  uint step_y = 64u / width;
  uint x = rect.x0 + lane % width;
  uint y = rect.y0 + lane / width;
  for (uint n = lane; n < count; n += 64u, x += step_x, y += step_y) {
    if (x > rect.x1) {
      x -= width;
      ++y;
    }
    uint tile = y * kTileColumns + x;
    if (tile >= kTiles || kTiles + tile >= tile_words.length()) continue;
    uint level = 0u;
    if (!light_tile_level(l, tile_ray(camera.view_inverse, x, y), slope, tile_words[tile], softening, level)) continue;
    uint w = (level * kTiles + tile) * kMaskWords + i / 32u;
    if (w < level_masks.length()) atomicOr(level_masks[w], 1u << (i % 32u));
    atomicOr(tile_words[kTiles + tile], 1u << level);
  }
}
