#version 460
// lights: resets the counters, z-bins, histograms, masks and tile words.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "lists.glsl"
layout(local_size_x = 64) in;
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i == 0u && counts.length() >= kCounterWords) {
    counts[0] = 0u;
    counts[1] = kThresholdUnset;
    counts[2] = kThresholdUnset;
    for (uint c = 3u; c < kCounterWords; ++c) counts[c] = 0u;
  }
  if (i < kDepthCodes && i < zbins.length()) {
    zbins[i].first = 0xFFFFFFFFu;
    zbins[i].last = 0u;
  }
  if (i < kHistogramWords && i < histogram.length()) histogram[i] = 0u;
  // The level masks (18.9 MB) are not cleared here: `cap` leaves every word it may find bits in
  // at zero, and only `assign`, between the two, sets bits.
  if (i < kTiles * kMaskWords && i < masks.length()) masks[i] = 0u;
  if (i < kTileWords && i < tile_words.length()) tile_words[i] = 0u;
}
