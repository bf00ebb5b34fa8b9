#version 460
// lights: the second-level threshold within the first-level bin.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "emission.glsl"
layout(local_size_x = 64) in;
#include "scan.glsl"
void main() {
  if (gl_GlobalInvocationID.x != 0u || counts.length() < kCounterWords || histogram.length() < kHistogramWords) return;
  if (counts[kCounterFirstThreshold] >= 4096u) return;
  uint slots = counts[kCounterSlotsFirst];
  uint bin = 0u;
  uint above = 0u;
  if (!threshold_scan(8256u, 4160u, slots, bin, above)) {
    counts[kCounterSecondThreshold] = 0u;
    counts[kCounterSlotsSecond] = slots;
    return;
  }
  counts[kCounterSecondThreshold] = bin;
  counts[kCounterSlotsSecond] = slots - above;
}
