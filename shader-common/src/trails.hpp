// The trail pool's records and the small maths its kernels share with the CPU (the pool's tests
// and the smoke programs that read the rings).
//
//   TrailJoint, TrailRing, their flags, trail_octahedral, trail_direction   in trail_records.hpp
//   TrailParams 160 B  the pass's uniform: time, dt, pool sizes and the renderer's smoke block
//   TrailCounts 16 B   what admission decided: free rings, threshold bucket, leftover, wants above
//   kTrailAssignDispatch, kTrailStepDispatch   where `admit` leaves the later kernels' workgroups
//
//   trail_motor_factor(phase, flight)   how hard a missile's motor burns, 0 when it does not
//   trail_motion_at(row, tick, fraction)   a missile row's grid position at a render time
//   trail_seed(slot, launch_tick)       a ring's random seed
//   trail_bucket(matrix, p)             the admission bucket of a want at p metres from the eye
//   trail_nozzle(nozzle, velocity)      a nozzle offset turned from +x to the direction of flight
//
// Joint k (0 = oldest) of ring r lies in joint row 32r + (head + k) mod 32.
#ifndef VEY_SHADER_COMMON_TRAILS
#define VEY_SHADER_COMMON_TRAILS

#include "shader-common/src/kinds.hpp"
#include "shader-common/src/missiles.hpp"
#include "shader-common/src/trail_records.hpp"

VEY_BEGIN

// 40 words: | 0 tick | 4 fraction | 8 dt | 12 rings P | 16 owner slots W | 20..31 zero | 32 smoke block |
struct TrailParams {
  uint tick;
  float fraction;
  float dt;
  uint rings;
  uint owners;
  uint reserved[3];
  uint smoke[32];
};

struct TrailCounts {
  uint free_rings;
  uint threshold;
  uint leftover;
  uint above;
};

#ifdef __cplusplus
static_assert(sizeof(TrailParams) == 160 && offsetof(TrailParams, smoke) == 32);
static_assert(sizeof(TrailCounts) == 16);
#endif

const uint kTrailNoWant = 0xFFFFFFFFu;
const uint kTrailBuckets = 32u;

// "trail dispatch": the workgroup counts (x, y, z and a zero word) that `admit` leaves for
// `assign` and for `step`, at these word offsets.
const uint kTrailAssignDispatch = 0u;
const uint kTrailStepDispatch = 4u;
const uint kTrailDispatchWords = 8u;
// "trail steps": the ring blocks (of 64 rings) that `step` runs over, ascending, as many as the
// largest pool holds.
const uint kTrailMaxRingBlocks = 4096u;

// By phase: rising, the rise acceleration over the boost acceleration; boosting and terminal, 1;
// cruising, the cruise acceleration over the boost acceleration; spent or anything else, 0. A
// boost acceleration that is not positive gives 0 rather than a division by it.
VEY_FN float trail_motor_factor(uint phase, VEY_IN(MissileFlight) f) {
  if (phase == 1u || phase == 3u) return 1.0f;
  if (phase != 0u && phase != 2u) return 0.0f;
  if (!(f.boost_acceleration > 0.0f)) return 0.0f;
  VEY_PRECISE float k = (phase == 0u ? f.rise_acceleration : f.cruise_acceleration) / f.boost_acceleration;
  return k;
}

// The row's position at (tick, fraction): moved on by its velocity when the time lies after the
// row's tick, back along its step offset (at most one tick of it) when before; the row's own
// position when the move would leave the grid.
VEY_FN GridPos trail_motion_at(MissileRow r, uint tick, float fraction) {
  GridPos moved;
  if (!grid_moved(r.position, drawn_offset(r, tick, fraction), moved)) return r.position;
  return moved;
}

// Two linear congruential steps mixed into one word; all arithmetic wraps at 2^32.
VEY_FN uint trail_seed(uint slot, uint launch_tick) {
  uint x = slot * 1664525u + 1013904223u;
  uint y = launch_tick * 1664525u + 1013904223u;
  uint k = 1876552764u;
  uint a = x + y * k;
  uint b = y + k * a;
  uint c = k + a * b;
  return (a ^ (a >> 16u)) + (b ^ (b >> 16u)) * (c ^ (c >> 16u));
}

// Bucket 1 to 31 by the projected size of 3 m at p (metres from the eye, projected with the
// eye-relative matrix m), larger on screen giving the higher bucket; 0 off screen or at the eye.
VEY_FN uint trail_bucket(mat4 m, vec3 p) {
  VEY_PRECISE float x = ((m[2][0] * p.z) + ((m[1][0] * p.y) + (m[0][0] * p.x))) + m[3][0];
  VEY_PRECISE float y = ((m[2][1] * p.z) + ((m[1][1] * p.y) + (m[0][1] * p.x))) + m[3][1];
  VEY_PRECISE float w = ((m[2][3] * p.z) + ((m[1][3] * p.y) + (m[0][3] * p.x))) + m[3][3];
  VEY_PRECISE float distance = length3(p);
  if (!(w > 0.0f) || !(abs(x) <= w) || !(abs(y) <= w) || !(distance > 0.0f)) return 0u;
  VEY_PRECISE float scale = length3(vec3(m[0][1], m[1][1], m[2][1]));
  VEY_PRECISE float f = floor(31.0f + log2(3.0f * scale / distance));
  if (!(f >= 1.0f)) return 1u;
  if (f >= 31.0f) return 31u;
  return uint(f);
}

// v turned by the shortest rotation that takes +x to the direction of `velocity` (half a turn
// about +y when the velocity points along −x); unturned without a velocity.
VEY_FN vec3 trail_nozzle(vec3 v, vec3 velocity) {
  vec3 d = unit_or_zero(velocity);
  if (is_zero3(d)) return v;
  VEY_PRECISE float c = d.x;
  if (1.0f + c < 1e-6f) return vec3(-v.x, v.y, -v.z);
  vec3 k = vec3(0.0f, -d.z, d.y);
  VEY_PRECISE vec3 turned = (v * c + cross3(k, v)) + k * (dot3(k, v) / (1.0f + c));
  return turned;
}

VEY_END

#endif
