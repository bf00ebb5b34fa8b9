#version 460
// lights: each tile's final mask: strongest levels first, at most word 15 lights a depth slice.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "lists.glsl"
layout(local_size_x = 64) in;
void main() {
  uint tile = gl_GlobalInvocationID.x;
  if (tile >= kTiles || kTiles + tile >= tile_words.length()) return;
  uint limit = light_count_word(load_light_params(), 15);
  uint slice_counts[16];
  for (int s = 0; s < 16; ++s) slice_counts[s] = 0u;
  uint levels = tile_words[kTiles + tile];
  bool full = false;
  for (uint level = 0u; level < kInfluenceLevels; ++level) {
    if ((levels & (1u << level)) == 0u) continue;
    if (!full) {
      full = true;
      for (int s = 0; s < 16; ++s) full = full && slice_counts[s] >= limit;
    }
    for (uint m = 0u; m < kMaskWords; ++m) {
      uint w = (level * kTiles + tile) * kMaskWords + m;
      if (w >= level_masks.length()) continue;
      uint bits = full ? 0u : level_masks[w];
      // Only `assign` sets level-mask bits, and only in the levels it marks in the tile word:
      // clearing them here, once read, leaves the 18.9 MB zero for the next record without a
      // clear of the whole.
      level_masks[w] = 0u;
      uint added = 0u;
      while (bits != 0u) {
        int b = findLSB(bits);
        bits &= bits - 1u;
        uint light = m * 32u + uint(b);
        uint sl = light < slices.length() ? slices[light] : 0u;
        uint front = min(sl & 0xFFu, 15u);
        uint back = min((sl >> 8u) & 0xFFu, 15u);
        bool room = true;
        for (uint s = front; s <= back; ++s) room = room && slice_counts[s] < limit;
        if (!room) continue;
        for (uint s = front; s <= back; ++s) ++slice_counts[s];
        added |= 1u << uint(b);
      }
      uint mask = light_mask_index(tile, m);
      if (added != 0u && mask < masks.length()) masks[mask] |= added;
    }
  }
}
