#version 460
// cull: scan. One invocation per bucket: the blocks' counts of the bucket become their exclusive
// prefix, and the total is the bucket's instance count.
#include "bindings.glsl"
#include "parts.glsl"
layout(local_size_x = 8) in;  // kWalkWorkgroup: one SIMD width, so the walks spread over threads
void main() {
  uint k = gl_GlobalInvocationID.x;
  if (k >= bucket_limit()) return;
  uint stride = bucket_rows();
  uint total = 0u;
  for (uint b = 0u; b < workgroups(); ++b) {
    uint at = b * stride + k;
    if (at >= uint(block_counts.length())) break;
    uint n = block_counts[at];
    block_counts[at] = total;
    total += n;
  }
  buckets[k].count = total;
}
