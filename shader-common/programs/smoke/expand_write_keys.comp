#version 460
// smoke: expand::write_keys. Each lane enumerates its puffs again and writes one key {lane, step}
// a kept puff: thin keys first, then wide ones, each in lane order and step order; keys past the
// kept counts are dropped.
#include "bindings.glsl"
layout(local_size_x = 64) in;
#include "lanes.glsl"
layout(std430, set = 1, binding = 2) readonly buffer LaneFirsts { uint lane_firsts[]; };
layout(std430, set = 1, binding = 3) readonly buffer BlockSums { uvec2 block_sums[]; };
layout(std430, set = 1, binding = 4) readonly buffer Totals { uint totals[]; };
layout(std430, set = 1, binding = 5) buffer Keys { uvec2 keys[]; };

void main() {
  uint lane = lane_index();
  if (lane >= uint(lane_firsts.length()) || lane / 64u >= uint(block_sums.length()) || uint(totals.length()) < 4u) {
    return;
  }
  uint first = lane_firsts[lane];
  if (first == 0xFFFFFFFFu) return;
  SmokeFrame f = smoke_frame();
  SmokeLane l;
  if (!build_lane(f, lane, l)) return;
  uvec2 block = block_sums[lane / 64u];
  uint thin_kept = totals[2];
  uint wide_kept = totals[3];
  uint thin_at = block.x + (first & 0xFFFFu);
  uint wide_at = block.y + (first >> 16u);
  for (uint i = 0u; i < l.run_count; ++i) {
    uint step = run_step(l, i);
    SmokePuff p;
    if (!smoke_puff(f, l, step, p)) continue;
    uint at;
    if (p.wide) {
      at = wide_at < wide_kept ? thin_kept + wide_at : 0xFFFFFFFFu;
      wide_at += 1u;
    } else {
      at = thin_at < thin_kept ? thin_at : 0xFFFFFFFFu;
      thin_at += 1u;
    }
    if (at < uint(keys.length())) keys[at] = uvec2(lane, step);
  }
}
