#version 460
// lights: the first-level threshold: where the first histogram passes the light cap.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "emission.glsl"
layout(local_size_x = 64) in;
#include "scan.glsl"
void main() {
  if (gl_GlobalInvocationID.x != 0u || counts.length() < kCounterWords || histogram.length() < kHistogramWords) return;
  uint cap = light_cap();
  uint bin = 0u;
  uint above = 0u;
  if (!threshold_scan(4096u, 0u, cap, bin, above)) {
    counts[kCounterFirstThreshold] = kThresholdAllFit;
    return;
  }
  counts[kCounterFirstThreshold] = bin;
  counts[kCounterSlotsFirst] = cap - above;
  counts[kCounterCandidates] = 0u;
}
