// Units of a match, shared by the CPU and the GPU programs.
//
//   ticks_of(s)                 seconds to whole ticks (20 a second), ties to even, saturating
//   GridPos{x, y, z}.moved(m)   a position in steps of 1/128 m moved by metres, or none off the grid
//   Orientation::round(q)       a unit quaternion (x, y, z, w) to its smallest-three form, or none
//   o.get()                     back to the unit quaternion
//   in_cone(axis, d, half)      whether direction d lies within half radians of a unit axis
//   Fixed<ShipVelocity> ...     integer steps of a unit (the units' steps are below)
//
// The order of every float operation is part of the definition: the GPU programs include this
// file (GLSL) and must place ships and missiles on the same grid steps as the CPU.
#ifndef VEY_SHADER_COMMON_UNITS
#define VEY_SHADER_COMMON_UNITS

#ifdef __cplusplus
#include <optional>
#endif
#include "shader-common/src/prelude.hpp"

VEY_BEGIN

#ifdef __cplusplus
// The units of Fixed vectors: `step` is the value of one integer step.
struct ShipVelocity {  // m/s
  static constexpr float kStep = 0.015625f;
};
struct ShipAcceleration {  // m/s²
  static constexpr float kStep = 0.00390625f;
};
struct ShipAngularVelocity {  // rad/s, a world rotation vector
  static constexpr float kStep = 0.000244140625f;
};
struct ShipAngularAcceleration {  // rad/s², world axes
  static constexpr float kStep = 0.00006103515625f;
};
struct MissileVelocity {  // m/s
  static constexpr float kStep = 0.015625f;
};
#endif

const float kTicksPerSecond = 20.0f;
const float kTickSeconds = 0.05f;
const float kGridStepsPerMetre = 128.0f;
const float kMetresPerGridStep = 0.0078125f;
// A valid grid coordinate lies within ±kGridLimit steps (about ±8,388 km).
const int kGridLimit = 1073741823;
// Offsets of 2^30 steps or more are refused before they are added.
const float kGridStepLimit = 1073741824.0f;

// One step of an Orientation component, (1/√2)/2047, and its reciprocal as the rounding uses it.
const float kOrientationStep = 0.00034543566f;
const float kOrientationScale = 2894.895f;
const int kOrientationComponentLimit = 2047;
const int kOrientationSquareLimit = 8380418;  // 2 × 2047²

// A position in integer steps of 1/128 m.
struct GridPos {
  int x;
  int y;
  int z;
#ifdef __cplusplus
  friend constexpr bool operator==(const GridPos&, const GridPos&) = default;
  // Empty when any step is NaN or 2^30 or more, or when the result leaves ±kGridLimit.
  [[nodiscard]] std::optional<GridPos> moved(vec3 metres) const;
  [[nodiscard]] constexpr bool valid() const {
    return x >= -kGridLimit && x <= kGridLimit && y >= -kGridLimit && y <= kGridLimit &&
           z >= -kGridLimit && z <= kGridLimit;
  }
#endif
};

// A unit quaternion in smallest-three form: `largest` names the left-out component (0 = x … 3 = w),
// `components` are the other three in order, in steps of kOrientationStep. A valid Orientation has
// components within ±2047 and a sum of squares of at most 8,380,418.
struct Orientation {
  int components[3];
  uint largest;
#ifdef __cplusplus
  friend constexpr bool operator==(const Orientation&, const Orientation&) = default;
  [[nodiscard]] vec4 get() const;
  // Empty when |q| is more than 0.001 from 1 (or NaN) or a component does not fit.
  [[nodiscard]] static std::optional<Orientation> round(vec4 q);
  [[nodiscard]] constexpr bool valid() const {
    const int a = components[0], b = components[1], c = components[2];
    return a >= -kOrientationComponentLimit && a <= kOrientationComponentLimit &&
           b >= -kOrientationComponentLimit && b <= kOrientationComponentLimit &&
           c >= -kOrientationComponentLimit && c <= kOrientationComponentLimit &&
           a * a + b * b + c * c <= kOrientationSquareLimit && largest <= 3u;
  }
#endif
};

VEY_FN uint ticks_of(float seconds) {
  VEY_PRECISE float x = rint(seconds * kTicksPerSecond);
  if (isnan(x) || x < 0.0f) return 0u;
  if (x > 4294967040.0f) return 0xFFFFFFFFu;
  return uint(x);
}

// The integer step of an offset in metres along one axis; false when it is NaN or too large.
VEY_FN bool grid_step(float metres, VEY_OUT(int) steps) {
  VEY_PRECISE float s = rint(metres * kGridStepsPerMetre);
  steps = 0;
  if (isnan(s) || abs(s) >= kGridStepLimit) return false;
  steps = int(s);
  return true;
}

VEY_FN bool grid_coordinate_valid(int c) { return c >= -kGridLimit && c <= kGridLimit; }

// p moved by whole steps; false when a coordinate leaves the grid.
VEY_FN bool grid_add(GridPos p, int sx, int sy, int sz, VEY_OUT(GridPos) moved) {
  moved.x = wrapping_add(p.x, sx);
  moved.y = wrapping_add(p.y, sy);
  moved.z = wrapping_add(p.z, sz);
  return grid_coordinate_valid(moved.x) && grid_coordinate_valid(moved.y) && grid_coordinate_valid(moved.z);
}

VEY_FN bool grid_moved(GridPos p, vec3 metres, VEY_OUT(GridPos) moved) {
  moved = p;
  int sx;
  int sy;
  int sz;
  bool fits = grid_step(metres.x, sx);
  fits = grid_step(metres.y, sy) && fits;
  fits = grid_step(metres.z, sz) && fits;
  if (!fits) return false;
  return grid_add(p, sx, sy, sz, moved);
}

VEY_FN vec4 orientation_get(Orientation o) {
  VEY_PRECISE float s0 = float(o.components[0]) * kOrientationStep;
  VEY_PRECISE float s1 = float(o.components[1]) * kOrientationStep;
  VEY_PRECISE float s2 = float(o.components[2]) * kOrientationStep;
  VEY_PRECISE float r = sqrt(max_zero(1.0f - ((s0 * s0 + s1 * s1) + s2 * s2)));
  if (o.largest == 0u) return vec4(r, s0, s1, s2);
  if (o.largest == 1u) return vec4(s0, r, s1, s2);
  if (o.largest == 2u) return vec4(s0, s1, r, s2);
  return vec4(s0, s1, s2, r);
}

VEY_FN bool orientation_round(vec4 q, VEY_OUT(Orientation) o) {
  o.components[0] = 0;
  o.components[1] = 0;
  o.components[2] = 0;
  o.largest = 3u;
  VEY_PRECISE float len = sqrt(((q.x * q.x + q.y * q.y) + q.z * q.z) + q.w * q.w);
  if (isnan(len) || abs(len - 1.0f) > 0.001f) return false;
  VEY_PRECISE float inverse = 1.0f / len;
  VEY_PRECISE vec4 n = q * inverse;
  // Among equal magnitudes the lowest index wins.
  int largest = 0;
  float held = abs(n.x);
  if (abs(n.y) > held) {
    largest = 1;
    held = abs(n.y);
  }
  if (abs(n.z) > held) {
    largest = 2;
    held = abs(n.z);
  }
  if (abs(n.w) > held) largest = 3;
  // q and −q are the same rotation: keep the left-out component non-negative.
  VEY_PRECISE float flip = n[largest] < 0.0f ? -1.0f : 1.0f;
  int square_sum = 0;
  bool fits = true;
  int k = 0;
  for (int i = 0; i < 4; ++i) {
    if (i == largest) continue;
    VEY_PRECISE float c = rint((n[i] * flip) * kOrientationScale);
    int v = saturating_i32(c);
    if (v < -kOrientationComponentLimit || v > kOrientationComponentLimit) {
      fits = false;
      v = 0;
    }
    square_sum += v * v;
    o.components[k] = v;
    ++k;
  }
  if (!fits || square_sum > kOrientationSquareLimit) return false;
  o.largest = uint(largest);
  return true;
}

VEY_FN bool in_cone(vec3 axis, vec3 d, float half_angle) {
  if (half_angle >= 3.1415927f) return true;
  vec3 n = unit_or_zero(d);
  if (is_zero3(n)) return true;
  VEY_PRECISE float along = (n.x * axis.x + n.y * axis.y) + n.z * axis.z;
  return along >= cos(half_angle);
}

#ifdef __cplusplus
inline std::optional<GridPos> GridPos::moved(vec3 metres) const {
  GridPos r;
  if (!grid_moved(*this, metres, r)) return std::nullopt;
  return r;
}
inline vec4 Orientation::get() const { return orientation_get(*this); }
inline std::optional<Orientation> Orientation::round(vec4 q) {
  Orientation o;
  if (!orientation_round(q, o)) return std::nullopt;
  return o;
}
#endif

VEY_END

#endif
