#version 460
// missiles: sum_volleys. One invocation per chain row: the mean offset from the chain's origin and
// the mean velocity of its live members, each taken where it is drawn at the render time; members
// whose first timing word lies after the render tick are not summed yet.
#include "mirror.glsl"
layout(local_size_x = 64) in;
void main() {
  uint i = gl_GlobalInvocationID.x;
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
