#version 460
// lights: marks the distance levels of the ships drawn with a mesh in each tile.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "occupy_group.glsl"
layout(local_size_x = 64) in;
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= light_params.ship_rows || !has_pose(i) || i * 5u + 1u >= decisions.length()) return;
  uint kind_word = decisions[i * 5u];
  if (kind_word == 0u || kind_word - 1u >= kind_rows.length()) return;
  TileRect rect;
  uint levels = 0u;
  if (!ship_occupancy(decisions[i * 5u + 1u], load_kind(kind_word - 1u), pose_of(i), camera.view_projection, rect,
                      levels))
    return;
  for (uint y = rect.y0; y <= rect.y1; ++y) {
    for (uint x = rect.x0; x <= rect.x1; ++x) {
      uint tile = y * kTileColumns + x;
      if (tile < tile_words.length()) atomicOr(tile_words[tile], levels);
    }
  }
}
