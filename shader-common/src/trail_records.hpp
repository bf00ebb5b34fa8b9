// The trail pool's records on their own, for the readers that need no more of the pool (the smoke
// puffs rebuild their lanes from them):
//
//   TrailJoint  32 B   one point of a trail, relative to its ring's origin
//   TrailRing   80 B   one trail: a block of 32 joints used as a circular buffer, and its head
//
//   trail_octahedral(d) / trail_direction(pair)   a unit direction as a y-major pair in [0, 1], and back
#ifndef VEY_SHADER_COMMON_TRAIL_RECORDS
#define VEY_SHADER_COMMON_TRAIL_RECORDS

#ifdef __cplusplus
#include <cstddef>
#endif
#include "shader-common/src/prelude.hpp"
#include "shader-common/src/units.hpp"

VEY_BEGIN

// 8 words: | 0 position (m from the ring's origin) | 12 time (s since the ring's base tick) |
// 16 thrust (0 to 1) | 20 speed (m/s) | 24 direction (octahedral pair in [0, 1]; 0, 0 none) |
struct TrailJoint {
  Float3 position;
  float time;
  float thrust;
  float speed;
  float direction_a;
  float direction_b;
};

// 20 words: | 0 origin | 12 base tick | 16 head | 20 count | 24 seed | 28 flags | 32 owner (missile
// row + 1) | 36 owner launch tick | 40 release time | 44 zero | 48 head joint |
struct TrailRing {
  GridPos origin;
  uint base_tick;
  uint head;
  uint count;
  uint seed;
  uint flags;
  uint owner;
  uint owner_launch;
  float release_time;
  uint reserved;
  TrailJoint head_joint;
};

#ifdef __cplusplus
static_assert(sizeof(TrailJoint) == 32);
static_assert(sizeof(TrailRing) == 80 && offsetof(TrailRing, release_time) == 40);
static_assert(offsetof(TrailRing, head_joint) == 48);
#endif

// A ring's joints, and its flags.
const uint kTrailJoints = 32u;
const uint kTrailInUse = 1u;
const uint kTrailLiveHead = 2u;
const uint kTrailReleased = 4u;

// (x, z) / (|x| + |y| + |z|), folded over the lower half (sign 0 counts as +1), then [−1, 1] to [0, 1];
// the zero vector (no direction) gives (0, 0).
VEY_FN vec2 trail_octahedral(vec3 d) {
  VEY_PRECISE float n = (abs(d.x) + abs(d.y)) + abs(d.z);
  if (!(n > 0.0f)) return vec2(0.0f, 0.0f);
  VEY_PRECISE float a = d.x / n;
  VEY_PRECISE float b = d.z / n;
  if (d.y < 0.0f) {
    float sa = a >= 0.0f ? 1.0f : -1.0f;
    float sb = b >= 0.0f ? 1.0f : -1.0f;
    VEY_PRECISE float fa = (1.0f - abs(b)) * sa;
    VEY_PRECISE float fb = (1.0f - abs(a)) * sb;
    a = fa;
    b = fb;
  }
  VEY_PRECISE vec2 p = vec2(a * 0.5f + 0.5f, b * 0.5f + 0.5f);
  return p;
}

// The unit direction of a pair; zero for the pair (0, 0), which marks no direction.
VEY_FN vec3 trail_direction(float pa, float pb) {
  if (pa == 0.0f && pb == 0.0f) return vec3(0.0f, 0.0f, 0.0f);
  VEY_PRECISE float a = pa * 2.0f - 1.0f;
  VEY_PRECISE float b = pb * 2.0f - 1.0f;
  VEY_PRECISE float y = (1.0f - abs(a)) - abs(b);
  if (y < 0.0f) {
    float sa = a >= 0.0f ? 1.0f : -1.0f;
    float sb = b >= 0.0f ? 1.0f : -1.0f;
    VEY_PRECISE float fa = (1.0f - abs(b)) * sa;
    VEY_PRECISE float fb = (1.0f - abs(a)) * sb;
    a = fa;
    b = fb;
  }
  return unit_or_zero(vec3(a, y, b));
}

VEY_END

#endif
