#version 460
// cull: place_draws. One invocation per draw record: its instance count and first visible row
// from its bucket and node; a record of no bucket draws nothing.
#include "bindings.glsl"
#include "parts.glsl"
layout(local_size_x = 64) in;
void main() {
  uint d = gl_GlobalInvocationID.x;
  if (d >= uint(draws.length())) return;
  uint bucket = draws[d].tier_row;
  uint count = 0u;
  uint first = 0u;
  if (bucket < bucket_limit()) {
    count = buckets[bucket].count;
    first = buckets[bucket].first_visible + draws[d].node * count;
  }
  draws[d].instance_count = count;
  draws[d].first_visible = first;
}
