// Ship motion segments and the rotation helpers that motion and the interface share.
//
//   MotionSegment seg;               the state at the segment's start (its owner keeps the tick)
//   seg.at(t)                        position, velocity, orientation, angular velocity t s later
//   seg.orientation_after(t)         the orientation alone; never fails
//   seg.next(ticks, a, alpha)        the following segment, re-quantised as the server does it
//   turned(q, r)                     q turned by the world rotation vector r
//   attitude(f, u)                   the rotation taking body +x to f and +y to u
//   dorsal_for(d, fallback, roll)    the up direction for facing d rolled by roll radians
//   rotate(q, v)                     v turned by the unit quaternion q
//
// The GPU's cull pass places ships with the same code (GLSL), so the order of every float
// operation is part of the definition.
#ifndef VEY_SHADER_COMMON_MOTION
#define VEY_SHADER_COMMON_MOTION

#ifdef __cplusplus
#include <expected>
#include <optional>
#endif
#include "shader-common/src/units.hpp"

VEY_BEGIN

// Steps of the segment's integer fields.
const float kVelocityStep = 0.015625f;                // 1/64 m/s
const float kAccelerationStep = 0.00390625f;          // 1/256 m/s²
const float kAngularVelocityStep = 0.000244140625f;  // 1/4096 rad/s
const float kAngularAccelerationStep = 0.00006103515625f;  // 1/16384 rad/s²
// What a segment made by `next` may hold (what the wire can carry).
const float kVelocityLimit = 65535.0f;
const float kAngularVelocityLimit = 4095.0f;

// The state of a segment at a moment: a unit quaternion, the grid position, m/s and rad/s.
struct MotionSample {
  vec4 orientation;
  GridPos position;
  vec3 velocity;
  vec3 angular_velocity;
};

#ifdef __cplusplus
// Why `next` found no segment: OffGrid when the position at the new start leaves the grid;
// Unrepresentable when a re-quantised velocity, angular velocity or orientation does not fit.
enum class NextError { OffGrid, Unrepresentable };
#endif

// A ship's motion from a start tick that its owner stores beside it. Nineteen words, the GPU row
// layout: orientation (4), position (3), velocity (3), acceleration (3), angular velocity (3, a
// world rotation vector), angular acceleration (3, world axes).
struct MotionSegment {
  Orientation orientation;
  GridPos position;
  VEY_FIXED(ShipVelocity) velocity;
  VEY_FIXED(ShipAcceleration) acceleration;
  VEY_FIXED(ShipAngularVelocity) angular_velocity;
  VEY_FIXED(ShipAngularAcceleration) angular_acceleration;
#ifdef __cplusplus
  friend constexpr bool operator==(const MotionSegment&, const MotionSegment&) = default;
  // Empty when the position leaves the grid.
  [[nodiscard]] std::optional<MotionSample> at(float t) const;
  [[nodiscard]] vec4 orientation_after(float t) const;
  // `ticks` is the new start tick minus this segment's start tick.
  [[nodiscard]] std::expected<MotionSegment, NextError> next(
      uint ticks, Fixed<ShipAcceleration> new_acceleration,
      Fixed<ShipAngularAcceleration> new_angular_acceleration) const;
#endif
};

#ifdef __cplusplus
static_assert(sizeof(MotionSegment) == 19 * 4);
#endif
const uint kNextOk = 0u;
const uint kNextOffGrid = 1u;
const uint kNextUnrepresentable = 2u;

VEY_FN vec4 conjugate(vec4 q) { return vec4(-q.x, -q.y, -q.z, q.w); }

// The Hamilton product a ⊗ b (b first, then a).
VEY_FN vec4 hamilton(vec4 a, vec4 b) {
  VEY_PRECISE float x = ((a.w * b.x + a.x * b.w) + a.y * b.z) - a.z * b.y;
  VEY_PRECISE float y = ((a.w * b.y - a.x * b.z) + a.y * b.w) + a.z * b.x;
  VEY_PRECISE float z = ((a.w * b.z + a.x * b.y) - a.y * b.x) + a.z * b.w;
  VEY_PRECISE float w = ((a.w * b.w - a.x * b.x) - a.y * b.y) - a.z * b.z;
  return vec4(x, y, z, w);
}

VEY_FN vec4 normalized_quaternion(vec4 q) {
  VEY_PRECISE float len = sqrt(((q.x * q.x + q.y * q.y) + q.z * q.z) + q.w * q.w);
  VEY_PRECISE vec4 n = vec4(q.x / len, q.y / len, q.z / len, q.w / len);
  return n;
}

// v turned by q: (w² − |q_v|²) v + 2 (q_v · v) q_v + 2w (q_v × v).
VEY_FN vec3 rotate(vec4 q, vec3 v) {
  VEY_PRECISE float s = q.w * q.w - ((q.x * q.x + q.y * q.y) + q.z * q.z);
  vec3 u = vec3(q.x, q.y, q.z);
  VEY_PRECISE float d2 = 2.0f * dot3(u, v);
  VEY_PRECISE float w2 = 2.0f * q.w;
  vec3 c = cross3(u, v);
  VEY_PRECISE vec3 r = vec3((v.x * s + u.x * d2) + c.x * w2, (v.y * s + u.y * d2) + c.y * w2,
                            (v.z * s + u.z * d2) + c.z * w2);
  return r;
}

VEY_FN vec4 turned(vec4 q, vec3 r) {
  VEY_PRECISE float theta = sqrt((r.x * r.x + r.y * r.y) + r.z * r.z);
  VEY_PRECISE vec4 d = vec4(0.0f, 0.0f, 0.0f, 1.0f);
  if (theta != 0.0f) {
    VEY_PRECISE vec3 n = vec3(r.x / theta, r.y / theta, r.z / theta);
    VEY_PRECISE float half_theta = theta * 0.5f;
    VEY_PRECISE float s = sin(half_theta);
    VEY_PRECISE float c = cos(half_theta);
    d = vec4(n.x * s, n.y * s, n.z * s, c);
  }
  return normalized_quaternion(hamilton(d, q));
}

// The columns f, u and f × u as a quaternion, by the largest-term rule. No orthonormalisation:
// callers pass unit, perpendicular vectors.
VEY_FN vec4 attitude(vec3 f, vec3 u) {
  vec3 s = cross3(f, u);
  float m00 = f.x;
  float m10 = f.y;
  float m20 = f.z;
  float m01 = u.x;
  float m11 = u.y;
  float m21 = u.z;
  float m02 = s.x;
  float m12 = s.y;
  float m22 = s.z;
  VEY_PRECISE vec4 q;
  if (m22 <= 0.0f) {
    VEY_PRECISE float diff = m11 - m00;
    if (diff <= 0.0f) {
      VEY_PRECISE float t = (1.0f - m22) - diff;
      VEY_PRECISE float k = 0.5f / sqrt(t);
      q = vec4(t * k, (m01 + m10) * k, (m02 + m20) * k, (m21 - m12) * k);
    } else {
      VEY_PRECISE float t = (1.0f - m22) + diff;
      VEY_PRECISE float k = 0.5f / sqrt(t);
      q = vec4((m01 + m10) * k, t * k, (m12 + m21) * k, (m02 - m20) * k);
    }
  } else {
    VEY_PRECISE float sum = m11 + m00;
    if (sum <= 0.0f) {
      VEY_PRECISE float t = (1.0f + m22) - sum;
      VEY_PRECISE float k = 0.5f / sqrt(t);
      q = vec4((m02 + m20) * k, (m12 + m21) * k, t * k, (m10 - m01) * k);
    } else {
      VEY_PRECISE float t = (1.0f + m22) + sum;
      VEY_PRECISE float k = 0.5f / sqrt(t);
      q = vec4((m21 - m12) * k, (m02 - m20) * k, (m10 - m01) * k, t * k);
    }
  }
  return normalized_quaternion(q);
}

VEY_FN float copysign_one(float x) { return (floatBitsToUint(x) & 0x80000000u) != 0u ? -1.0f : 1.0f; }

// up minus its part along the unit direction d, normalised; false when that is (nearly) zero.
VEY_FN bool perpendicular_up(vec3 d, vec3 up, VEY_OUT(vec3) result) {
  VEY_PRECISE float along = dot3(d, up);
  VEY_PRECISE vec3 p = up - d * along;
  VEY_PRECISE float l2 = length_squared(p);
  result = vec3(0.0f, 0.0f, 0.0f);
  if (!(l2 >= 1e-6f)) return false;
  VEY_PRECISE float l = sqrt(l2);
  result = vec3(p.x / l, p.y / l, p.z / l);
  return true;
}

VEY_FN vec3 dorsal_for(vec3 d, vec4 fallback, float roll) {
  vec3 up;
  if (!perpendicular_up(d, vec3(0.0f, 1.0f, 0.0f), up) &&
      !perpendicular_up(d, rotate(fallback, vec3(0.0f, 1.0f, 0.0f)), up)) {
    // The branchless orthonormal basis of d.
    VEY_PRECISE float sigma = copysign_one(d.z);
    VEY_PRECISE float a = -1.0f / (sigma + d.z);
    VEY_PRECISE vec3 basis = vec3((d.x * d.y) * a, sigma + (d.y * d.y) * a, -d.y);
    up = basis;
  }
  VEY_PRECISE float half_roll = roll * 0.5f;
  VEY_PRECISE float s = sin(half_roll);
  VEY_PRECISE float c = cos(half_roll);
  VEY_PRECISE vec4 roll_turn = vec4(d.x * s, d.y * s, d.z * s, c);
  return rotate(roll_turn, up);
}

// The rotation vector of a segment after t seconds, given h = t²/2 as the caller computed it.
VEY_FN vec3 segment_rotation(MotionSegment seg, float t, float h) {
  VEY_PRECISE vec3 r = vec3(
      h * (float(seg.angular_acceleration.x) * kAngularAccelerationStep) +
          t * (float(seg.angular_velocity.x) * kAngularVelocityStep),
      h * (float(seg.angular_acceleration.y) * kAngularAccelerationStep) +
          t * (float(seg.angular_velocity.y) * kAngularVelocityStep),
      h * (float(seg.angular_acceleration.z) * kAngularAccelerationStep) +
          t * (float(seg.angular_velocity.z) * kAngularVelocityStep));
  return r;
}

// The position and velocity of segment_at alone, for callers that do not turn with the ship (the
// orientation costs a sine, a cosine and two roots). False when the position leaves the grid.
VEY_FN bool segment_track(MotionSegment seg, float t, VEY_OUT(GridPos) position, VEY_OUT(vec3) velocity) {
  VEY_PRECISE float h = t * (t * 0.5f);
  VEY_PRECISE vec3 a = vec3(float(seg.acceleration.x) * kAccelerationStep,
                            float(seg.acceleration.y) * kAccelerationStep,
                            float(seg.acceleration.z) * kAccelerationStep);
  VEY_PRECISE vec3 v = vec3(float(seg.velocity.x) * kVelocityStep, float(seg.velocity.y) * kVelocityStep,
                            float(seg.velocity.z) * kVelocityStep);
  VEY_PRECISE vec3 d = vec3(h * a.x + t * v.x, h * a.y + t * v.y, h * a.z + t * v.z);
  position = seg.position;
  velocity = vec3(0.0f, 0.0f, 0.0f);
  if (!grid_moved(seg.position, d, position)) return false;
  VEY_PRECISE vec3 moving = vec3(v.x + a.x * t, v.y + a.y * t, v.z + a.z * t);
  velocity = moving;
  return true;
}

VEY_FN bool segment_at(MotionSegment seg, float t, VEY_OUT(MotionSample) s) {
  s.angular_velocity = vec3(0.0f, 0.0f, 0.0f);
  s.orientation = vec4(0.0f, 0.0f, 0.0f, 1.0f);
  if (!segment_track(seg, t, s.position, s.velocity)) return false;
  VEY_PRECISE float h = t * (t * 0.5f);
  s.orientation = turned(orientation_get(seg.orientation), segment_rotation(seg, t, h));
  VEY_PRECISE vec3 w = vec3(
      (float(seg.angular_acceleration.x) * kAngularAccelerationStep) * t +
          float(seg.angular_velocity.x) * kAngularVelocityStep,
      (float(seg.angular_acceleration.y) * kAngularAccelerationStep) * t +
          float(seg.angular_velocity.y) * kAngularVelocityStep,
      (float(seg.angular_acceleration.z) * kAngularAccelerationStep) * t +
          float(seg.angular_velocity.z) * kAngularVelocityStep);
  s.angular_velocity = w;
  return true;
}

VEY_FN vec4 segment_orientation_after(MotionSegment seg, float t) {
  VEY_PRECISE float h = (0.5f * t) * t;
  return turned(orientation_get(seg.orientation), segment_rotation(seg, t, h));
}

// One re-quantised component; false when it is NaN or beyond the limit.
VEY_FN bool requantised(float value, float scale, float limit, VEY_OUT(int) steps) {
  VEY_PRECISE float r = rint(value * scale);
  steps = 0;
  if (isnan(r) || abs(r) > limit) return false;
  steps = int(r);
  return true;
}

VEY_FN uint segment_next(MotionSegment seg, uint ticks, Int3 new_acceleration, Int3 new_angular_acceleration,
                         VEY_OUT(MotionSegment) next) {
  next = seg;
  VEY_PRECISE float t = float(ticks) / 20.0f;
  MotionSample s;
  if (!segment_at(seg, t, s)) return kNextOffGrid;
  int vx;
  int vy;
  int vz;
  bool fits = requantised(s.velocity.x, 64.0f, kVelocityLimit, vx);
  fits = requantised(s.velocity.y, 64.0f, kVelocityLimit, vy) && fits;
  fits = requantised(s.velocity.z, 64.0f, kVelocityLimit, vz) && fits;
  Orientation o;
  fits = orientation_round(s.orientation, o) && fits;
  int wx;
  int wy;
  int wz;
  fits = requantised(s.angular_velocity.x, 4096.0f, kAngularVelocityLimit, wx) && fits;
  fits = requantised(s.angular_velocity.y, 4096.0f, kAngularVelocityLimit, wy) && fits;
  fits = requantised(s.angular_velocity.z, 4096.0f, kAngularVelocityLimit, wz) && fits;
  if (!fits) return kNextUnrepresentable;
  next.orientation = o;
  next.position = s.position;
  next.velocity.x = vx;
  next.velocity.y = vy;
  next.velocity.z = vz;
  next.acceleration.x = new_acceleration.x;
  next.acceleration.y = new_acceleration.y;
  next.acceleration.z = new_acceleration.z;
  next.angular_velocity.x = wx;
  next.angular_velocity.y = wy;
  next.angular_velocity.z = wz;
  next.angular_acceleration.x = new_angular_acceleration.x;
  next.angular_acceleration.y = new_angular_acceleration.y;
  next.angular_acceleration.z = new_angular_acceleration.z;
  return kNextOk;
}

#ifdef __cplusplus
inline std::optional<MotionSample> MotionSegment::at(float t) const {
  MotionSample s;
  if (!segment_at(*this, t, s)) return std::nullopt;
  return s;
}
inline vec4 MotionSegment::orientation_after(float t) const { return segment_orientation_after(*this, t); }
inline std::expected<MotionSegment, NextError> MotionSegment::next(
    uint ticks, Fixed<ShipAcceleration> new_acceleration,
    Fixed<ShipAngularAcceleration> new_angular_acceleration) const {
  MotionSegment n;
  const uint error = segment_next(*this, ticks, Int3{new_acceleration.x, new_acceleration.y, new_acceleration.z},
                                  Int3{new_angular_acceleration.x, new_angular_acceleration.y,
                                       new_angular_acceleration.z},
                                  n);
  if (error == kNextOffGrid) return std::unexpected(NextError::OffGrid);
  if (error == kNextUnrepresentable) return std::unexpected(NextError::Unrepresentable);
  return n;
}
#endif

VEY_END

#endif
