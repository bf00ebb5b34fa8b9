#version 460
// overlay: label_scan_sums. One invocation: the chunk sums turned into their exclusive prefix sums.
#include "compute.glsl"
#include "labels.glsl"
layout(local_size_x = 64) in;

void main() {
  if (gl_GlobalInvocationID.x != 0u) return;
  uint running = 0u;
  for (uint i = 0u; i < kChunks; ++i) {
    uint sum = load(labels.chunk_sums_at + i);
    store(labels.chunk_sums_at + i, running);
    running += sum;
  }
}
