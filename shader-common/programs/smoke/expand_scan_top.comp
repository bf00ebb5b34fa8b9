#version 460
// smoke: expand::scan_top. One workgroup turns the block sums into exclusive prefixes over all
// blocks, then caps the puffs at the key capacity, wide ones first, and writes the totals, the two
// indirect draws and the shade dispatch.
#include "bindings.glsl"
layout(local_size_x = 256) in;
layout(std430, set = 1, binding = 0) buffer BlockSums { uvec2 block_sums[]; };
layout(std430, set = 1, binding = 1) buffer Totals { uint totals[]; };
layout(std430, set = 1, binding = 2) buffer Draws { uint draws[]; };
layout(std430, set = 1, binding = 3) buffer ShadeDispatch { uint shade_dispatch[]; };

shared uint thin_sums[256];
shared uint wide_sums[256];

void main() {
  uint t = gl_LocalInvocationID.x;
  uint lanes = lane_count();
  uint blocks = min(lanes / 64u + (lanes % 64u != 0u ? 1u : 0u), uint(block_sums.length()));
  uint per = (blocks + 255u) / 256u;
  uint first = min(t * per, blocks);
  uint last = min(first + per, blocks);
  uint thin = 0u;
  uint wide = 0u;
  for (uint b = first; b < last; ++b) {
    thin += block_sums[b].x;
    wide += block_sums[b].y;
  }
  thin_sums[t] = thin;
  wide_sums[t] = wide;
  barrier();
  for (uint offset = 1u; offset < 256u; offset <<= 1u) {
    uint before = t >= offset ? thin_sums[t - offset] : 0u;
    barrier();
    thin_sums[t] += before;
    barrier();
  }
  for (uint offset = 1u; offset < 256u; offset <<= 1u) {
    uint before = t >= offset ? wide_sums[t - offset] : 0u;
    barrier();
    wide_sums[t] += before;
    barrier();
  }
  uint thin_at = thin_sums[t] - thin;
  uint wide_at = wide_sums[t] - wide;
  for (uint b = first; b < last; ++b) {
    uvec2 own = block_sums[b];
    block_sums[b] = uvec2(thin_at, wide_at);
    thin_at += own.x;
    wide_at += own.y;
  }
  if (t != 0u) return;
  uint thin_total = thin_sums[255];
  uint wide_total = wide_sums[255];
  uint capacity = key_capacity();
  uint wide_kept = min(capacity, wide_total);
  uint thin_kept = min(capacity - wide_kept, thin_total);
  if (uint(totals.length()) >= 4u) {
    totals[0] = thin_total;
    totals[1] = wide_total;
    totals[2] = thin_kept;
    totals[3] = wide_kept;
  }
  if (uint(draws.length()) >= 8u) {
    draws[0] = 6u;
    draws[1] = thin_kept;
    draws[2] = 0u;
    draws[3] = 0u;
    draws[4] = 6u;
    draws[5] = wide_kept;
    draws[6] = 0u;
    draws[7] = 0u;
  }
  if (uint(shade_dispatch.length()) >= 3u) {
    shade_dispatch[0] = (thin_kept + wide_kept + 63u) / 64u;
    shade_dispatch[1] = 1u;
    shade_dispatch[2] = 1u;
  }
}
