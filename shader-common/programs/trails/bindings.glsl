// The three bind groups of the "trails" programs: 0 "trails uniforms" (the trail params and the
// scene's view), 1 "trails pool" (the pool's buffers, then the scene's "trail counts", "trail
// dispatch" and "trail steps") and 2 "trails mirror". Uniform blocks keep std140's rules, so both
// are read as whole vec4s. Every access is checked against its array's length.
#extension GL_GOOGLE_include_directive : require
#include "shader-common/src/trails.hpp"

// The `TrailParams` record: tick, fraction, dt, P | W, zero, zero, zero | the smoke block.
layout(std140, set = 0, binding = 0) uniform ParamsBlock { uvec4 words[10]; } params;
// The `View` record: the eye-relative projection, its inverse, the viewport size, the near
// distance, the eye's grid position with the view's tick, and the view's fraction.
layout(std140, set = 0, binding = 1) uniform ViewBlock {
  mat4 view_projection;
  mat4 view_inverse;
  vec4 viewport;
  vec4 near_words;
  ivec4 camera_grid;
  vec4 time_words;
} camera;

layout(std430, set = 1, binding = 0) buffer Rings { TrailRing rings[]; };
layout(std430, set = 1, binding = 1) buffer Joints { TrailJoint joints[]; };
layout(std430, set = 1, binding = 2) buffer Owners { uint owners[]; };
layout(std430, set = 1, binding = 3) buffer Histogram { uint histogram[]; };
layout(std430, set = 1, binding = 4) buffer Wants { uint wants[]; };
layout(std430, set = 1, binding = 5) buffer FreeList { uint free_list[]; };  // a two-word free mask a ring block
layout(std430, set = 1, binding = 6) coherent buffer RingBlocks { uint ring_blocks[]; };
layout(std430, set = 1, binding = 7) coherent buffer SlotBlocks { uint slot_blocks[]; };
layout(std430, set = 1, binding = 8) buffer Counts { uint counts[]; };
layout(std430, set = 1, binding = 9) buffer Dispatch { uint dispatch_words[]; };  // assign's and step's workgroups
layout(std430, set = 1, binding = 10) buffer StepBlocks { uint step_blocks[]; };  // the ring blocks step runs over

layout(std430, set = 2, binding = 0) readonly buffer MissileRows { MissileRow missiles[]; };
layout(std430, set = 2, binding = 1) readonly buffer ChainRows { ChainRow chains[]; };
layout(std430, set = 2, binding = 2) readonly buffer KindRows { KindRow kinds[]; };

// The same rows as four-word quarters. A CPU driver loads each word of each invocation on its own,
// its address looked up and checked every time, so a record read four words at a load costs far
// fewer loads. A kernel reads and writes a buffer through one view only: the compiler takes two
// views as two buffers that never overlap.
//
//   ring quarters    0 origin, base tick | 1 head, count, seed, flags | 2 owner, owner launch,
//                    release time, zero | 3 and 4 the head joint
//   joint quarters   0 position, time | 1 thrust, speed, direction pair
//   missile quarters 0 position, row tick | 1 velocity, phase | 2 step offset, fuel |
//                    3 start tick, expiry tick, chain word, motion flag (the rest unread)
//   kind quarters    0 centre, radius
layout(std430, set = 1, binding = 0) buffer RingQuarters { uvec4 ring_quarters[]; };
layout(std430, set = 1, binding = 1) buffer JointQuarters { uvec4 joint_quarters[]; };
layout(std430, set = 2, binding = 0) readonly buffer MissileQuarters { uvec4 missile_quarters[]; };
layout(std430, set = 2, binding = 2) readonly buffer KindQuarters { uvec4 kind_quarters[]; };
const uint kRingQuarters = 5u;
const uint kMissileQuarters = 10u;
const uint kKindQuarters = 4u;

TrailJoint joint_of(uvec4 low, uvec4 high) {
  vec4 a = uintBitsToFloat(low);
  vec4 b = uintBitsToFloat(high);
  return TrailJoint(Float3(a.x, a.y, a.z), a.w, b.x, b.y, b.z, b.w);
}
uvec4 joint_low(TrailJoint j) {
  return floatBitsToUint(vec4(j.position.x, j.position.y, j.position.z, j.time));
}
uvec4 joint_high(TrailJoint j) { return floatBitsToUint(vec4(j.thrust, j.speed, j.direction_a, j.direction_b)); }

// The words of missile row i that the trail kernels read (the first four quarters); the rest of
// the record stays unset.
MissileRow missile_head(uint i) {
  uvec4 q0 = missile_quarters[kMissileQuarters * i];
  uvec4 q1 = missile_quarters[kMissileQuarters * i + 1u];
  uvec4 q2 = missile_quarters[kMissileQuarters * i + 2u];
  uvec4 q3 = missile_quarters[kMissileQuarters * i + 3u];
  MissileRow row;
  row.position = GridPos(int(q0.x), int(q0.y), int(q0.z));
  row.row_tick = q0.w;
  row.velocity = Float3(uintBitsToFloat(q1.x), uintBitsToFloat(q1.y), uintBitsToFloat(q1.z));
  row.phase = q1.w;
  row.step_offset = Float3(uintBitsToFloat(q2.x), uintBitsToFloat(q2.y), uintBitsToFloat(q2.z));
  row.fuel = uintBitsToFloat(q2.w);
  row.start_tick = q3.x;
  row.expiry_tick = q3.y;
  row.chain_word = q3.z;
  row.has_motion = q3.w;
  return row;
}

uint params_tick() { return params.words[0].x; }
float params_fraction() { return uintBitsToFloat(params.words[0].y); }
float params_dt() { return uintBitsToFloat(params.words[0].z); }
// P and W, each cut to what its buffers hold.
uint pool_rings() { return min(params.words[0].w, uint(rings.length())); }
uint owner_slots() { return min(min(params.words[1].x, uint(owners.length())), uint(wants.length())); }
float smoke_word(uint i) { return uintBitsToFloat(params.words[2u + i / 4u][i % 4u]); }
// The workgroups of `sweep` that free rings, one invocation per 32 rings below P as the params
// give it (the recording counts them the same way); the others take the wants.
uint free_workgroups() {
  uint p = params.words[0].w;
  uint free_words = p / 32u + (p % 32u != 0u ? 1u : 0u);
  return free_words / 64u + (free_words % 64u != 0u ? 1u : 0u);
}
// Ring blocks of 64 rings below P.
uint ring_block_count() { return min((pool_rings() + 63u) / 64u, uint(ring_blocks.length())); }
// Owner blocks of 64 slots below W.
uint slot_block_count() { return min((owner_slots() + 63u) / 64u, uint(slot_blocks.length()) / 2u); }
// The bits of block b's rings below P, as two words.
uvec2 block_rings(uint b) {
  uint n = min(pool_rings() - min(b * 64u, pool_rings()), 64u);
  uint low = n >= 32u ? 0xFFFFFFFFu : (1u << n) - 1u;
  uint high = n >= 64u ? 0xFFFFFFFFu : (n > 32u ? (1u << (n - 32u)) - 1u : 0u);
  return uvec2(low, high);
}

// Seconds from a ring's base tick to the params time.
float ring_age(uint base_tick) {
  float a = (float(int(params_tick() - base_tick)) + params_fraction()) * 0.05;
  return a;
}

TrailRing zero_ring() {
  TrailRing r;
  r.origin = GridPos(0, 0, 0);
  r.base_tick = 0u;
  r.head = 0u;
  r.count = 0u;
  r.seed = 0u;
  r.flags = 0u;
  r.owner = 0u;
  r.owner_launch = 0u;
  r.release_time = 0.0;
  r.reserved = 0u;
  r.head_joint = TrailJoint(Float3(0.0, 0.0, 0.0), 0.0, 0.0, 0.0, 0.0, 0.0);
  return r;
}

bool ring_is_zero(uint r) {
  TrailJoint h = rings[r].head_joint;
  uint any = uint(rings[r].origin.x) | uint(rings[r].origin.y) | uint(rings[r].origin.z) | rings[r].base_tick |
             rings[r].head | rings[r].count | rings[r].seed | rings[r].flags | rings[r].owner |
             rings[r].owner_launch | floatBitsToUint(rings[r].release_time) | rings[r].reserved |
             floatBitsToUint(h.position.x) | floatBitsToUint(h.position.y) | floatBitsToUint(h.position.z) |
             floatBitsToUint(h.time) | floatBitsToUint(h.thrust) | floatBitsToUint(h.speed) |
             floatBitsToUint(h.direction_a) | floatBitsToUint(h.direction_b);
  return any == 0u;
}
