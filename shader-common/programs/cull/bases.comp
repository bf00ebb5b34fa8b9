#version 460
// cull: bases. One invocation: each bucket's first visible row, the buckets laid out in order;
// a bucket of a mesh tier takes one block of rows per node of its kind.
#include "bindings.glsl"
#include "parts.glsl"
layout(local_size_x = 1) in;
void main() {
  if (gl_GlobalInvocationID.x != 0u) return;
  uint total = 0u;
  uint n = bucket_limit();
  for (uint k = 0u; k < n; ++k) {
    buckets[k].first_visible = total;
    uint rows = 1u;
    if (k < uint(tiers.length())) {
      uint kind = tiers[k].kind;
      if (kind < uint(kinds.length())) rows = entry_rows(kinds[kind], k - kinds[kind].first_tier);
    }
    total += buckets[k].count * rows;
  }
}
