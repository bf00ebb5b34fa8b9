#version 460
// smoke: expand::count. One lane a thread: its thin and wide puffs counted, the depth slices and
// screen tiles its puffs cover marked, and the 64 lanes' counts scanned into lane firsts and the
// block's sums. Counts travel packed, thin | wide << 16: a lane holds at most 256 puffs.
#include "bindings.glsl"
layout(local_size_x = 64) in;
#include "lanes.glsl"
layout(std430, set = 1, binding = 2) buffer Occupancy { uint occupancy[]; };
layout(std430, set = 1, binding = 3) buffer LaneFirsts { uint lane_firsts[]; };
layout(std430, set = 1, binding = 4) buffer BlockSums { uvec2 block_sums[]; };

shared uint counts[64];

// Marks the slices from the sphere's nearest to its deepest point in every tile its front corners
// project onto, and in the view's word.
void mark(vec3 centre, float radius) {
  float d = length3(centre);
  uint near_slice = depth_slice(max(d - radius, 0.0));
  uint far_slice = depth_slice(d + radius);
  uint mask = (0xFFFFu << near_slice) & (0xFFFFu >> (15u - far_slice));
  mat4 clip = view_clip();
  vec2 lo = vec2(1e30);
  vec2 hi = vec2(-1e30);
  bool front = false;
  for (uint c = 0u; c < 8u; ++c) {
    vec3 corner = centre + radius * vec3((c & 1u) != 0u ? 1.0 : -1.0, (c & 2u) != 0u ? 1.0 : -1.0,
                                         (c & 4u) != 0u ? 1.0 : -1.0);
    vec4 p = clip * vec4(corner, 1.0);
    if (p.w > 0.5) {
      vec2 t = vec2((p.x / p.w * 0.5 + 0.5) * 64.0, (0.5 - p.y / p.w * 0.5) * 36.0);
      lo = min(lo, t);
      hi = max(hi, t);
      front = true;
    }
  }
  if (!front || hi.x < 0.0 || hi.y < 0.0 || lo.x >= 64.0 || lo.y >= 36.0) return;
  uint x0 = uint(clamp(floor(lo.x), 0.0, 63.0));
  uint x1 = uint(clamp(floor(hi.x), 0.0, 63.0));
  uint y0 = uint(clamp(floor(lo.y), 0.0, 35.0));
  uint y1 = uint(clamp(floor(hi.y), 0.0, 35.0));
  if (uint(occupancy.length()) < 2305u) return;
  for (uint y = y0; y <= y1; ++y) {
    for (uint x = x0; x <= x1; ++x) atomicOr(occupancy[y * 64u + x], mask);
  }
  atomicOr(occupancy[2304], mask);
}

void main() {
  uint lane = lane_index();
  SmokeFrame f = smoke_frame();
  SmokeLane l;
  uint thin = 0u;
  uint wide = 0u;
  if (build_lane(f, lane, l)) {
    vec3 mid = (l.a + l.b) * 0.5;
    float radius = 0.0;
    for (uint i = 0u; i < l.run_count; ++i) {
      SmokePuff p;
      if (!smoke_puff(f, l, run_step(l, i), p)) continue;
      if (p.wide) {
        wide += 1u;
      } else {
        thin += 1u;
      }
      radius = max(radius, length3(p.centre - mid) + 1.3 * p.radius + p.stretch);
    }
    if (thin + wide > 0u && radius > 0.0) mark(mid, radius);
  }

  uint own = thin | (wide << 16u);
  uint i = gl_LocalInvocationID.x;
  counts[i] = own;
  barrier();
  for (uint offset = 1u; offset < 64u; offset <<= 1u) {
    uint before = i >= offset ? counts[i - offset] : 0u;
    barrier();
    counts[i] += before;
    barrier();
  }
  if (lane < lane_count() && lane < uint(lane_firsts.length())) {
    lane_firsts[lane] = own == 0u ? 0xFFFFFFFFu : counts[i] - own;
  }
  uint block = lane / 64u;
  if (i == 63u && block < uint(block_sums.length()) && lane - 63u < lane_count()) {
    block_sums[block] = uvec2(counts[63] & 0xFFFFu, counts[63] >> 16u);
  }
}
