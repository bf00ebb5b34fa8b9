// "missile mirror" (set 0) and "mirror ships" (set 1), as step and sum_volleys bind them.
#include "bindings.glsl"
MIRROR_PARAMS_BLOCK
// Coherent: the step's last workgroup sums rows that the others stepped (see step.comp).
layout(std430, set = 0, binding = 1) coherent buffer MissileRows { MissileRow rows[]; };
layout(std430, set = 0, binding = 2) readonly buffer ChainRows { ChainRow chains[]; };
layout(std430, set = 0, binding = 3) readonly buffer Members { uint members[]; };
layout(std430, set = 0, binding = 4) buffer Sums { VolleySum sums[]; };
// The step workgroups finished so far in a dispatch that sums; its last workgroup sets it back to 0.
layout(std430, set = 0, binding = 5) coherent buffer StepGroups { uint finished_groups; };
layout(std430, set = 1, binding = 0) readonly buffer ShipRows { ShipRow ships[]; };

// Chain row i's volley sum: the mean offset from the chain's origin and the mean velocity of its
// live members, each taken where it is drawn at the render time; members whose first timing word
// lies after the render tick are not summed yet. Rows beyond the chain rows are left alone.
void sum_volley(uint i) {
  if (i >= params.words[1].x || i >= uint(chains.length()) || i >= uint(sums.length())) return;
  ChainRow chain = chains[i];
  uint now = params.words[0].y;
  float fraction = uintBitsToFloat(params.words[0].z);
  vec3 offset = vec3(0.0);
  vec3 velocity = vec3(0.0);
  uint count = 0u;
  if (grid_valid(chain.origin)) {
    for (uint k = 0u; k < chain.member_rows; ++k) {
      uint at = chain.member_base + k;
      if (at >= uint(members.length())) break;
      uint v = members[at];
      if (v == 0u || v - 1u >= uint(rows.length())) continue;
      MissileRow r = rows[v - 1u];
      if (r.chain_word != i + 1u || int(r.start_tick - now) > 0 || !grid_valid(r.position)) continue;
      offset += grid_metres(r.position, chain.origin) + drawn_offset(r, now, fraction);
      velocity += vec3_of(r.velocity);
      count += 1u;
    }
  }
  VolleySum s;
  s.mean_offset = float3_of(count > 0u ? offset / float(count) : vec3(0.0));
  s.count = count;
  s.mean_velocity = float3_of(count > 0u ? velocity / float(count) : vec3(0.0));
  s.reserved = 0u;
  sums[i] = s;
}
