// Missile launch and guidance, one tick (0.05 s) at a time, exactly as the server flies them.
//
//   LaunchCell::of(position, orientation)   a launch cell of a ship's body
//   launch(...)                             the missile's first state and its launcher's state
//   window_ticks(flight)                    rise and boost, in ticks
//   step(missile, flight, target, launch_state, tick, shaped) / guide(...)
//                                           one tick of guidance; true means failure (the target
//                                           cannot be evaluated or the missile would leave the
//                                           grid), and then the missile is left unchanged
//
// The GPU's missile pass runs the same code (GLSL): the order of every float operation is part
// of the definition. Phases only move forward: rise → boost → cruise → terminal → spent.
#ifndef VEY_SHADER_COMMON_MISSILE
#define VEY_SHADER_COMMON_MISSILE

#ifdef __cplusplus
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <utility>
#endif
#include "shader-common/src/motion.hpp"

VEY_BEGIN

const uint kPhaseRise = 0u;
const uint kPhaseBoost = 1u;
const uint kPhaseCruise = 2u;
const uint kPhaseTerminal = 3u;
const uint kPhaseSpent = 4u;

// The flight parameters of a missile class, as its launcher carries them (fourteen f32).
struct MissileFlight {
  float boost_s;
  float boost_acceleration;
  float cruise_acceleration;
  float cruise_lateral_limit;
  float cruise_gain;
  float terminal_range_m;
  float drag;
  float fuze_m;
  float lifetime_s;
  float spent_grace_s;
  float eject_mps;
  float rise_s;
  float rise_acceleration;
  float null_time_constant_s;
};

// A missile in flight (ten words): phase, position (1/128 m), velocity (m/s), the remaining
// delta-v (m/s), the launch tick and the expiry tick (brought forward when it is spent).
struct MissileState {
  uint phase;
  GridPos position;
  Float3 velocity;
  float fuel;
  uint launch_tick;
  uint expiry_tick;
};

struct Float4 {
  float x;
  float y;
  float z;
  float w;
};

// The launcher as it was at the launch (nineteen words); `wrap_axis` is a unit vector in its body
// frame, the axis the boost burn bends around the launcher by.
struct LaunchState {
  Float4 orientation;
  GridPos position;
  Float3 velocity;
  Float3 angular_velocity;
  Float3 semi_axes;
  Float3 wrap_axis;
};

// The target ship's motion: its segment and the segment's start tick.
struct TargetMotion {
  uint start_tick;
  MotionSegment segment;
};

// A launch cell (six words): position (m) and unit direction in the launcher's body frame.
struct LaunchCell {
  Float3 position;
  Float3 direction;
#ifdef __cplusplus
  [[nodiscard]] static LaunchCell of(vec3 position, vec4 orientation);
#endif
};

// The launcher's ellipsoid at a moment, seen from the missile.
struct KeepOut {
  vec4 orientation;
  vec3 centre;  // relative to the missile, m
  vec3 velocity;
  vec3 angular_velocity;
  vec3 semi_axes;
  vec3 keep_axes;  // semi_axes × 1.05
#ifdef __cplusplus
  // The ellipsoid n ticks after the launch, seen from the missile.
  [[nodiscard]] static KeepOut at(const LaunchState& launch_state, const MissileState& missile, uint n);
  // How far the target lies outside: 0 at the surface or inside, 1 from about 25 m outside.
  [[nodiscard]] float target_out(const struct RelativeMotion& relative) const;
#endif
};

// The target seen from the missile at the current tick.
struct RelativeMotion {
  vec3 offset;  // target − missile, m
  vec3 target_velocity;
  vec3 closing_velocity;  // target velocity − missile velocity
  vec3 missile_velocity;
  float window_left_s;
};

#ifdef __cplusplus
static_assert(sizeof(MissileFlight) == 14 * 4);
static_assert(sizeof(MissileState) == 10 * 4);
static_assert(sizeof(LaunchState) == 19 * 4);
static_assert(sizeof(LaunchCell) == 6 * 4);
static_assert(sizeof(KeepOut) == 19 * 4);
static_assert(sizeof(RelativeMotion) == 13 * 4);

// Two flights are the same when they hold the same bits, as the GPU flies them: a rise acceleration
// that turns from 0 to -0 is a new flight. The whole record is compared, so a field added to it is
// too.
[[nodiscard]] constexpr bool operator==(const MissileFlight& a, const MissileFlight& b) noexcept {
  using Words = std::array<std::uint32_t, sizeof(MissileFlight) / 4>;
  return std::bit_cast<Words>(a) == std::bit_cast<Words>(b);
}
#endif

const float kMissileTickS = 0.05f;

VEY_FN vec4 vec4_of(Float4 f) { return vec4(f.x, f.y, f.z, f.w); }
VEY_FN Float4 float4_of(vec4 v) {
  Float4 f;
  f.x = v.x;
  f.y = v.y;
  f.z = v.z;
  f.w = v.w;
  return f;
}

// The metres from b to a, from an integer difference of grid steps.
VEY_FN vec3 grid_metres(GridPos a, GridPos b) {
  VEY_PRECISE vec3 m = vec3(float(wrapping_sub(a.x, b.x)) * kMetresPerGridStep,
                            float(wrapping_sub(a.y, b.y)) * kMetresPerGridStep,
                            float(wrapping_sub(a.z, b.z)) * kMetresPerGridStep);
  return m;
}

VEY_FN vec3 scaled_to_length(vec3 v, float len) {
  VEY_PRECISE float k = len / length3(v);
  VEY_PRECISE vec3 r = v * k;
  return r;
}

// 3 − 2x times x², x in 0..1.
VEY_FN float smooth_step01(float x) {
  VEY_PRECISE float s = (3.0f - 2.0f * x) * (x * x);
  return s;
}

// clamp(x, 0, 1) that sends NaN to 0.
VEY_FN float clamp01(float x) {
  if (!(x > 0.0f)) return 0.0f;
  if (x > 1.0f) return 1.0f;
  return x;
}

VEY_FN float min3(vec3 v) { return min(min(v.x, v.y), v.z); }

// The unit coordinate axis of v's smallest component in magnitude (x, then y, on ties).
VEY_FN vec3 smallest_axis(vec3 v) {
  if (abs(v.x) <= abs(v.y) && abs(v.x) <= abs(v.z)) return vec3(1.0f, 0.0f, 0.0f);
  if (abs(v.y) <= abs(v.z)) return vec3(0.0f, 1.0f, 0.0f);
  return vec3(0.0f, 0.0f, 1.0f);
}

// The earlier of an expiry tick and tick + grace, compared as differences from tick.
VEY_FN uint earlier_expiry(uint expiry, uint tick, uint grace) {
  return int(expiry - tick) <= int(grace) ? expiry : tick + grace;
}

VEY_FN uint window_ticks(VEY_IN(MissileFlight) f) { return ticks_of(f.rise_s) + ticks_of(f.boost_s); }

// The whole ticks of a flight's timings, the same for every step of the flight: a caller that flies
// one missile many steps works them out once.
struct FlightTicks {
  uint rise;
  uint window;  // rise and boost
  uint spent_grace;
};

VEY_FN FlightTicks flight_ticks(VEY_IN(MissileFlight) f) {
  FlightTicks t;
  t.rise = ticks_of(f.rise_s);
  t.window = t.rise + ticks_of(f.boost_s);
  t.spent_grace = ticks_of(f.spent_grace_s);
  return t;
}

// The target's position and velocity at a tick, as the guidance aims at them; `on_grid` is false
// when the position leaves the grid (the step then fails). The same for every missile that aims at
// the motion at that tick, so the members of a salvo can share it.
struct TargetAt {
  GridPos position;
  vec3 velocity;
  bool on_grid;
};

VEY_FN TargetAt target_at(VEY_IN(TargetMotion) target, uint tick) {
  TargetAt at;
  VEY_PRECISE float t = float(tick - target.start_tick) / 20.0f;
  at.on_grid = segment_track(target.segment, t, at.position, at.velocity);
  return at;
}

VEY_FN LaunchCell launch_cell_of(vec3 position, vec4 q) {
  LaunchCell c;
  c.position = float3_of(position);
  VEY_PRECISE vec3 d = vec3(q.w * q.w - (q.z * q.z + (q.x * q.x + q.y * q.y)) + 2.0f * q.x * q.x,
                            2.0f * q.w * q.z + 2.0f * q.x * q.y, -2.0f * q.w * q.y + 2.0f * q.x * q.z);
  c.direction = float3_of(d);
  return c;
}

// The distance along unit direction d from p to the surface of the axis-aligned ellipsoid with
// semi-axes a (the positive root of the ray-ellipsoid quadratic).
VEY_FN float exit_distance(vec3 p, vec3 d, vec3 a) {
  VEY_PRECISE vec3 pa = vec3(p.x / a.x, p.y / a.y, p.z / a.z);
  VEY_PRECISE vec3 da = vec3(d.x / a.x, d.y / a.y, d.z / a.z);
  VEY_PRECISE float qa = dot3(da, da);
  VEY_PRECISE float qb = 2.0f * dot3(pa, da);
  VEY_PRECISE float qc = dot3(pa, pa) - 1.0f;
  VEY_PRECISE float root = (sqrt(qb * qb - 4.0f * qa * qc) - qb) / (2.0f * qa);
  return root;
}

// False when the launcher's motion cannot be evaluated at the tick.
VEY_FN bool missile_launch(uint start_tick, MotionSegment launcher, uint tick, LaunchCell cell, vec3 semi_axes,
                           MissileFlight f, float budget, vec4 side_hint, VEY_OUT(MissileState) m,
                           VEY_OUT(LaunchState) ls) {
  MotionSample s;
  VEY_PRECISE float t = float(tick - start_tick) / 20.0f;
  bool ok = segment_at(launcher, t, s);
  vec3 cell_position = vec3_of(cell.position);
  vec3 cell_direction = vec3_of(cell.direction);
  vec3 p = rotate(s.orientation, cell_position);
  vec3 d = rotate(s.orientation, cell_direction);
  VEY_PRECISE vec3 offset = p * 128.0f;
  GridPos position;
  grid_add(s.position, saturating_i32(rint(offset.x)), saturating_i32(rint(offset.y)),
           saturating_i32(rint(offset.z)), position);

  VEY_PRECISE float rise_time = float(ticks_of(f.rise_s)) / 20.0f;
  VEY_PRECISE vec3 exit_axes = (semi_axes * 1.05f) * 1.02f;
  VEY_PRECISE float exit = exit_distance(cell_position, cell_direction, exit_axes);
  VEY_PRECISE float speed = f.eject_mps;
  if (rise_time > 0.0f) {
    VEY_PRECISE float candidate = (exit - 0.5f * f.rise_acceleration * rise_time * rise_time) / rise_time;
    if (candidate > speed) speed = candidate;
  }
  if (speed > 250.0f) speed = 250.0f;
  VEY_PRECISE vec3 velocity = (s.velocity + cross3(s.angular_velocity, p)) + d * speed;

  m.phase = kPhaseRise;
  m.position = position;
  m.velocity = float3_of(velocity);
  m.fuel = budget;
  m.launch_tick = tick;
  m.expiry_tick = tick + ticks_of(f.lifetime_s);

  ls.orientation = float4_of(s.orientation);
  ls.position = s.position;
  ls.velocity = float3_of(s.velocity);
  ls.angular_velocity = float3_of(s.angular_velocity);
  ls.semi_axes = float3_of(semi_axes);
  VEY_PRECISE vec3 scaled_direction = cell_direction / semi_axes;
  vec3 wrap = unit_or_zero(cross3(scaled_direction, vec3(side_hint.x, side_hint.y, side_hint.z)));
  if (is_zero3(wrap)) {
    // The body axis with the smallest semi-axis among those the direction is not close to.
    int best = -1;
    for (int i = 0; i < 3; ++i) {
      if (abs(cell_direction[i]) < 0.7f && (best < 0 || semi_axes[i] < semi_axes[best])) best = i;
    }
    vec3 h = vec3(0.0f, 0.0f, 0.0f);
    h[best < 0 ? 0 : best] = 1.0f;
    wrap = unit_or_zero(cross3(scaled_direction, h));
  }
  ls.wrap_axis = float3_of(wrap);
  return ok;
}

// The launcher's orientation n ticks after the launch. It depends on the launcher alone, so the
// members of a salvo launched together share it at equal ages.
VEY_FN vec4 launcher_turned(VEY_IN(LaunchState) ls, uint n) {
  VEY_PRECISE float t = float(n) / 20.0f;
  VEY_PRECISE vec3 turn = vec3_of(ls.angular_velocity) * t;
  return turned(vec4_of(ls.orientation), turn);
}

// The ellipsoid n ticks after the launch whose orientation then is `orientation`
// (launcher_turned(ls, n)).
VEY_FN KeepOut keep_out_turned(VEY_IN(LaunchState) ls, VEY_IN(MissileState) m, uint n, vec4 orientation) {
  VEY_PRECISE float t = float(n) / 20.0f;
  KeepOut k;
  k.orientation = orientation;
  VEY_PRECISE vec3 c = vec3_of(ls.velocity) * t + grid_metres(ls.position, m.position);
  k.centre = c;
  k.velocity = vec3_of(ls.velocity);
  k.angular_velocity = vec3_of(ls.angular_velocity);
  k.semi_axes = vec3_of(ls.semi_axes);
  VEY_PRECISE vec3 keep = k.semi_axes * 1.05f;
  k.keep_axes = keep;
  return k;
}

VEY_FN KeepOut keep_out_at(VEY_IN(LaunchState) ls, VEY_IN(MissileState) m, uint n) {
  return keep_out_turned(ls, m, n, launcher_turned(ls, n));
}

// A position relative to the ellipsoid's centre in its body frame, divided by the keep-out axes.
VEY_FN vec3 keep_normalised(VEY_IN(KeepOut) k, vec3 relative_to_centre) {
  VEY_PRECISE vec3 n = rotate(conjugate(k.orientation), relative_to_centre) / k.keep_axes;
  return n;
}

// How far the target lies outside the keep-out ellipsoid: 0 at the surface or inside, 1 from
// about 25 m outside.
VEY_FN float target_out(VEY_IN(KeepOut) k, VEY_IN(RelativeMotion) rel) {
  VEY_PRECISE float e = length3(keep_normalised(k, rel.offset - k.centre));
  VEY_PRECISE float x = clamp01((e - 1.0f) / (25.0f / min3(k.keep_axes)));
  return smooth_step01(x);
}

// A burn of at most `a` that nulls the sideways relative motion within tau seconds and spends the
// rest along the line of sight.
VEY_FN vec3 null_burn(vec3 offset, vec3 closing, float a, float tau) {
  vec3 l = unit_or_zero(offset);
  VEY_PRECISE vec3 w = -closing;
  VEY_PRECISE float u = dot3(w, l);
  VEY_PRECISE vec3 sideways = (w - l * u) / -tau;
  if (length_squared(sideways) > a * a) sideways = scaled_to_length(sideways, a);
  VEY_PRECISE vec3 burn = l * sqrt(max_zero(a * a - length_squared(sideways))) + sideways;
  return burn;
}

// The closest approach to the ellipsoid's centre (normalised units) of the path from h along g.
VEY_FN float closest_approach(vec3 h, vec3 g) {
  VEY_PRECISE float g2 = length_squared(g);
  VEY_PRECISE float f = 0.0f;
  if (g2 > 0.0f) f = clamp01(-dot3(h, g) / g2);
  VEY_PRECISE float c = length3(h + g * f);
  return c;
}

VEY_FN vec3 wrap_burn(VEY_IN(RelativeMotion) rel, VEY_IN(KeepOut) k, vec3 wrap_axis, VEY_IN(MissileFlight) f,
                      VEY_INOUT(bool) shaped, float o) {
  vec3 plain = null_burn(rel.offset, rel.closing_velocity, f.boost_acceleration, f.null_time_constant_s);
  if (o <= 0.0f) return plain;

  // The intercept time.
  VEY_PRECISE float range = length3(rel.offset);
  VEY_PRECISE float g = 0.0f;
  if (range > 0.0f) g = max_zero(-dot3(rel.offset, rel.closing_velocity) / range);
  VEY_PRECISE float a = f.boost_acceleration;
  VEY_PRECISE float window = rel.window_left_s;
  VEY_PRECISE float reach = 0.5f * a * window * window + g * window;
  VEY_PRECISE float t;
  if (range <= reach) {
    VEY_PRECISE float denominator = sqrt(2.0f * a * range + g * g) + g;
    t = denominator > 0.0f ? 2.0f * range / denominator : 0.0f;
  } else {
    t = (range - reach) / max(g + window * a, f.cruise_acceleration / f.drag) + window;
  }

  // The clearance.
  VEY_PRECISE vec3 h = keep_normalised(k, -k.centre);
  VEY_PRECISE float e = length3(h);
  VEY_PRECISE vec3 v_rel = rel.missile_velocity - (k.velocity + cross3(k.angular_velocity, -k.centre));
  VEY_PRECISE vec3 g1 = keep_normalised(k, v_rel);
  VEY_PRECISE vec3 target_later = rel.offset + (rel.target_velocity - k.velocity) * t;
  VEY_PRECISE vec3 l = keep_normalised(k, target_later - k.centre);
  VEY_PRECISE float c1 = closest_approach(h, g1);
  VEY_PRECISE float c2 = closest_approach(h, l - h);
  VEY_PRECISE float c = isnan(c1) ? c2 : (c2 < c1 ? c2 : c1);
  VEY_PRECISE float q = max(25.0f / min3(k.keep_axes), 0.20000005f);
  VEY_PRECISE float v = c - 1.0f;
  if (v > 0.0f && e - 1.0f < q) {
    v = v / (e - 1.0f);
  } else {
    v = v / q;
  }
  v = 1.0f - o * (1.0f - min(v, 1.0f));
  if (v >= 1.0f) return plain;

  // Bend the aim around the ellipsoid.
  shaped = true;
  vec3 n = unit_or_zero(h);
  if (is_zero3(n)) n = vec3(0.0f, 1.0f, 0.0f);
  VEY_PRECISE vec3 bend = cross3(wrap_axis, n);
  if (length3(bend) < 1e-6f) bend = l - n * dot3(l, n);
  vec3 j = unit_or_zero(bend);
  if (is_zero3(j)) j = unit_or_zero(cross3(n, smallest_axis(n)));
  VEY_PRECISE float s = smooth_step01(clamp01(v));
  VEY_PRECISE float beta = 0.34906584f;
  if (e > 1.05f) beta = max(acos(1.05f / e), 0.34906584f);
  VEY_PRECISE vec3 aim_normalised = (n * cos(beta) + j * sin(beta)) * 1.05f;
  VEY_PRECISE vec3 w = rotate(k.orientation, aim_normalised * k.keep_axes);
  VEY_PRECISE vec3 aim = k.centre + w;
  VEY_PRECISE vec3 aim_velocity = k.velocity + cross3(k.angular_velocity, w);
  vec3 fallback = -unit_or_zero(k.centre);
  vec3 v_a = unit_or_zero(aim);
  if (is_zero3(v_a)) v_a = fallback;
  vec3 v_t = unit_or_zero(rel.offset);
  if (is_zero3(v_t)) v_t = fallback;
  VEY_PRECISE float phi = acos(clamp(dot3(v_a, v_t), -1.0f, 1.0f));
  vec3 d = v_t;
  if (!(phi < 1e-4f)) {
    VEY_PRECISE float sin_phi = sin(phi);
    if (sin_phi < 1e-4f) {
      vec3 m = unit_or_zero(cross3(v_a, smallest_axis(v_a)));
      VEY_PRECISE vec3 arc = v_a * cos(s * phi) + m * sin(s * phi);
      d = unit_or_zero(arc);
    } else {
      VEY_PRECISE vec3 slerp = (v_a * sin((1.0f - s) * phi) + v_t * sin(s * phi)) / sin_phi;
      d = unit_or_zero(slerp);
    }
    if (is_zero3(d)) d = v_t;
  }
  VEY_PRECISE vec3 closing = (aim_velocity + (rel.target_velocity - aim_velocity) * s) - rel.missile_velocity;
  return null_burn(d, closing, f.boost_acceleration, f.null_time_constant_s);
}

// Keeps the boost burn b from driving the missile into its launcher (the bare ellipsoid).
VEY_FN vec3 shield_filter(vec3 b, VEY_IN(RelativeMotion) rel, VEY_IN(KeepOut) k, VEY_INOUT(bool) shaped, float o,
                          float a) {
  if (o <= 0.0f) return b;
  VEY_PRECISE vec3 p_world = -k.centre;
  VEY_PRECISE vec3 p = rotate(conjugate(k.orientation), p_world);
  VEY_PRECISE vec3 h = p / k.semi_axes;
  VEY_PRECISE float e = length3(h);
  if (e <= 1e-6f) return b;
  VEY_PRECISE vec3 gradient = (h / k.semi_axes) / e;
  VEY_PRECISE float gradient_length = length3(gradient);
  VEY_PRECISE vec3 n = rotate(k.orientation, gradient / gradient_length);
  VEY_PRECISE vec3 v_rel = rel.missile_velocity - (k.velocity + cross3(k.angular_velocity, p_world));
  VEY_PRECISE float horizon = 2.0f * length3(v_rel) / max(a, 0.001f) + 1.0f;
  VEY_PRECISE vec3 g = (rotate(conjugate(k.orientation), v_rel) * horizon) / k.semi_axes;
  VEY_PRECISE float closest = closest_approach(h, g);
  VEY_PRECISE float m = max(40.0f / min3(k.semi_axes), 0.29999995f);
  VEY_PRECISE float s = clamp01((m + 1.0f - closest) / m);
  VEY_PRECISE float weight = o * smooth_step01(s);
  if (!(weight > 0.0f)) return b;
  VEY_PRECISE float v_n = dot3(v_rel, n);
  VEY_PRECISE float distance = (e - 1.0f) / gradient_length;
  VEY_PRECISE float needed = -abs(v_n) * v_n / (2.0f * max(distance - 10.0f, 0.5f));
  VEY_PRECISE float b_n = dot3(b, n);
  if (b_n >= needed) return b;
  shaped = true;
  VEY_PRECISE float blend = weight * (needed - b_n) + b_n;
  VEY_PRECISE float a_n = blend > a ? a : blend;
  VEY_PRECISE vec3 tangential = b - n * b_n;
  VEY_PRECISE float room = sqrt(max_zero(a * a - a_n * a_n));
  if (length3(tangential) > room) tangential = scaled_to_length(tangential, room);
  VEY_PRECISE vec3 burn = n * a_n + tangential;
  return burn;
}

// One tick of guidance with the flight's ticks (flight_ticks(f)) given and, when `has_turned`, the
// launcher's orientation at the missile's age (launcher_turned(ls, tick - m.launch_tick)), and when
// `has_target_at`, the target's place at the tick (target_at(target, tick)); true means failure and
// leaves m unchanged.
VEY_FN bool missile_step_given(VEY_INOUT(MissileState) m, VEY_IN(MissileFlight) f, VEY_IN(FlightTicks) ticks,
                               bool has_target, VEY_IN(TargetMotion) target, bool has_launch_state,
                               VEY_IN(LaunchState) ls, bool has_turned, vec4 turned_orientation,
                               bool has_target_at, VEY_IN(TargetAt) given_target_at, uint tick,
                               VEY_INOUT(bool) shaped) {
  MissileState next = m;
  VEY_PRECISE vec3 velocity = vec3_of(m.velocity);
  VEY_PRECISE vec3 acceleration = vec3(0.0f, 0.0f, 0.0f);
  uint spent_grace = ticks.spent_grace;
  if (m.phase == kPhaseSpent) {
    // Coasting: neither thrust nor drag.
  } else if (!has_target) {
    next.phase = kPhaseSpent;
    next.expiry_tick = earlier_expiry(m.expiry_tick, tick, spent_grace);
  } else {
    uint age = tick - m.launch_tick;
    uint rise = ticks.rise;
    uint window = ticks.window;
    VEY_PRECISE vec3 burn = vec3(0.0f, 0.0f, 0.0f);
    VEY_PRECISE vec3 drag = vec3(0.0f, 0.0f, 0.0f);
    bool burning = true;
    if (m.phase == kPhaseRise && age <= rise) {
      vec3 direction;
      if (has_launch_state) {
        VEY_PRECISE vec3 r = grid_metres(m.position, ls.position) - vec3_of(ls.velocity) * (float(age) / 20.0f);
        VEY_PRECISE vec3 frame_velocity = vec3_of(ls.velocity) + cross3(vec3_of(ls.angular_velocity), r);
        direction = unit_or_zero(velocity - frame_velocity);
        shaped = true;
      } else {
        direction = unit_or_zero(velocity);
      }
      burn = direction * f.rise_acceleration;
    } else {
      if (next.phase == kPhaseRise) next.phase = kPhaseBoost;
      if (next.phase == kPhaseBoost && age > window) next.phase = kPhaseCruise;
      TargetAt aim = has_target_at ? given_target_at : target_at(target, tick);
      if (!aim.on_grid) return true;
      RelativeMotion rel;
      rel.offset = grid_metres(aim.position, m.position);
      rel.target_velocity = aim.velocity;
      VEY_PRECISE vec3 closing = aim.velocity - velocity;
      rel.closing_velocity = closing;
      rel.missile_velocity = velocity;
      VEY_PRECISE float window_left = age < window ? float(window - age) / 20.0f : 0.0f;
      rel.window_left_s = window_left;
      VEY_PRECISE float d2 = length_squared(rel.offset);
      if (f.terminal_range_m * f.terminal_range_m >= d2 && next.phase < kPhaseTerminal) next.phase = kPhaseTerminal;
      drag = velocity * -f.drag;
      if (4.0f * (f.fuze_m * f.fuze_m) >= d2) {
        // Near the target: no thrust, and no fuel used.
        burning = false;
      } else if (next.phase == kPhaseCruise) {
        vec3 direction = unit_or_zero(velocity);
        if (is_zero3(direction)) direction = unit_or_zero(rel.offset);
        VEY_PRECISE vec3 lateral = vec3(0.0f, 0.0f, 0.0f);
        if (d2 > 0.0f) {
          VEY_PRECISE vec3 omega = cross3(rel.offset, rel.closing_velocity) / d2;
          lateral = cross3(rel.closing_velocity, omega) * f.cruise_gain;
        }
        if (length_squared(lateral) > f.cruise_lateral_limit * f.cruise_lateral_limit) {
          lateral = scaled_to_length(lateral, f.cruise_lateral_limit);
        }
        burn = direction * f.cruise_acceleration + lateral;
      } else if (age <= window && has_launch_state) {
        KeepOut k = keep_out_turned(ls, m, age, has_turned ? turned_orientation : launcher_turned(ls, age));
        float o = target_out(k, rel);
        vec3 b = wrap_burn(rel, k, vec3_of(ls.wrap_axis), f, shaped, o);
        burn = shield_filter(b, rel, k, shaped, o, f.boost_acceleration);
      } else {
        burn = null_burn(rel.offset, rel.closing_velocity, f.boost_acceleration, f.null_time_constant_s);
      }
    }
    if (burning) {
      VEY_PRECISE float spend = length3(burn) * kMissileTickS;
      if (spend <= 0.0f) {
      } else if (spend < next.fuel) {
        next.fuel = next.fuel - spend;
      } else {
        burn = burn * (next.fuel / spend);
        next.fuel = 0.0f;
        next.phase = kPhaseSpent;
        next.expiry_tick = earlier_expiry(m.expiry_tick, tick, spent_grace);
      }
    }
    acceleration = burn + drag;
  }
  VEY_PRECISE vec3 new_velocity = acceleration * kMissileTickS + velocity;
  VEY_PRECISE vec3 steps = (new_velocity * kMissileTickS) * 128.0f;
  int sx;
  int sy;
  int sz;
  VEY_PRECISE float rx = rint(steps.x);
  VEY_PRECISE float ry = rint(steps.y);
  VEY_PRECISE float rz = rint(steps.z);
  if (isnan(rx) || isnan(ry) || isnan(rz) || abs(rx) >= kGridStepLimit || abs(ry) >= kGridStepLimit ||
      abs(rz) >= kGridStepLimit) {
    return true;
  }
  sx = int(rx);
  sy = int(ry);
  sz = int(rz);
  GridPos position;
  if (!grid_add(m.position, sx, sy, sz, position)) return true;
  next.position = position;
  next.velocity = float3_of(new_velocity);
  m = next;
  return false;
}

// One tick of guidance; true means failure and leaves m unchanged.
VEY_FN bool missile_step(VEY_INOUT(MissileState) m, VEY_IN(MissileFlight) f, bool has_target,
                         VEY_IN(TargetMotion) target, bool has_launch_state, VEY_IN(LaunchState) ls, uint tick,
                         VEY_INOUT(bool) shaped) {
  TargetAt none;
  none.position = GridPos(0, 0, 0);
  none.velocity = vec3(0.0f, 0.0f, 0.0f);
  none.on_grid = false;
  return missile_step_given(m, f, flight_ticks(f), has_target, target, has_launch_state, ls, false,
                            vec4(0.0f, 0.0f, 0.0f, 0.0f), false, none, tick, shaped);
}

#ifdef __cplusplus
inline KeepOut KeepOut::at(const LaunchState& launch_state, const MissileState& missile, uint n) {
  return keep_out_at(launch_state, missile, n);
}
inline float KeepOut::target_out(const RelativeMotion& relative) const {
  return vey_shader_common::target_out(*this, relative);
}
inline LaunchCell LaunchCell::of(vec3 position, vec4 orientation) { return launch_cell_of(position, orientation); }

// The launcher's motion at the launch tick, or none when it cannot be evaluated.
[[nodiscard]] inline std::optional<std::pair<MissileState, LaunchState>> launch(
    uint start_tick, const MotionSegment& launcher, uint tick, const LaunchCell& cell, vec3 semi_axes,
    const MissileFlight& flight, float budget, vec4 side_hint) {
  MissileState m{};
  LaunchState ls{};
  if (!missile_launch(start_tick, launcher, tick, cell, semi_axes, flight, budget, side_hint, m, ls)) {
    return std::nullopt;
  }
  return std::pair{m, ls};
}

// One tick of guidance. Returns true on failure (the missile is then unchanged); `shaped` is set
// when the launcher shaped the burn.
[[nodiscard]] inline bool step(MissileState& missile, const MissileFlight& flight,
                               const std::optional<TargetMotion>& target,
                               const std::optional<LaunchState>& launch_state, uint tick, bool& shaped) {
  // By reference: a copy of each record per step is a good part of a step's cost.
  static constexpr TargetMotion kNoTarget{};
  static constexpr LaunchState kNoLaunchState{};
  return missile_step(missile, flight, target.has_value(), target ? *target : kNoTarget, launch_state.has_value(),
                      launch_state ? *launch_state : kNoLaunchState, tick, shaped);
}

[[nodiscard]] inline bool guide(MissileState& missile, const MissileFlight& flight,
                                const std::optional<TargetMotion>& target,
                                const std::optional<LaunchState>& launch_state, uint tick) {
  bool scratch = false;
  return step(missile, flight, target, launch_state, tick, scratch);
}

// `guide` with the flight's ticks and, when not null, the launcher's turned orientation at the
// missile's age and the target's place at the tick given (see missile_step_given); the same results
// bit for bit.
// Always inlined: the step's large frame otherwise keeps the compiler from inlining it into the
// caller's build for the processor, and a called step runs markedly slower.
[[nodiscard, gnu::always_inline]] inline bool guide_given(MissileState& missile, const MissileFlight& flight, const FlightTicks& ticks,
                                      const std::optional<TargetMotion>& target,
                                      const std::optional<LaunchState>& launch_state, const vec4* turned_orientation,
                                      const TargetAt* target_place, uint tick) {
  static constexpr TargetMotion kNoTarget{};
  static constexpr LaunchState kNoLaunchState{};
  static constexpr TargetAt kNoPlace{};
  bool scratch = false;
  return missile_step_given(missile, flight, ticks, target.has_value(), target ? *target : kNoTarget,
                            launch_state.has_value(), launch_state ? *launch_state : kNoLaunchState,
                            turned_orientation != nullptr,
                            turned_orientation != nullptr ? *turned_orientation : vec4(0.0f, 0.0f, 0.0f, 0.0f),
                            target_place != nullptr, target_place != nullptr ? *target_place : kNoPlace, tick, scratch);
}
#endif

VEY_END

#endif
