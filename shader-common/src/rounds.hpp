// Gun rounds: where a latched round of a point-defence firing is at a render time, and where the
// shield of the ship it was fired at stops it. The "rounds" draw programs and the lights kernels
// both go through these, so a round is lit exactly where and while it is drawn.
//
//   RoundParams                                       the view's 32-byte "round params"
//   round_shield(f, exists, live, flags, pose, semi)  the shield that may stop the firing's rounds
//   round_end(start, velocity, flight_s, shield)      seconds until a round ends (0: never flies)
//   round_streak(f, n, latch, shield, origin, tick, fraction, params, streak)
//                                                     head, tail and brightness of round n; false
//                                                     when it is not latched, off the grid or ended
//   round_light(...)                                  its light: a segment from tail to head
//
// The schedule (which round a lane shows, when it was fired) is in missiles.hpp, shared with the
// latch kernel that writes the latches these read.
#ifndef VEY_SHADER_COMMON_ROUNDS
#define VEY_SHADER_COMMON_ROUNDS

#include "shader-common/src/lights.hpp"

VEY_BEGIN

// 8 words: | 0 firing rows | 4 streak (s of flight drawn behind the head) | 8 min radius (m) |
// | 12 pixel radius (half pixels) | 16 colour (linear HDR) | 28 fade (share of the flight time) |
// The colour is three floats, not a Float3: a uniform block would align a struct to 16 bytes.
struct RoundParams {
  uint firing_rows;
  float streak;
  float min_radius;
  float pixel_radius;
  float colour_r;
  float colour_g;
  float colour_b;
  float fade;
};

#ifdef __cplusplus
static_assert(sizeof(RoundParams) == 32 && offsetof(RoundParams, colour_r) == 16 && offsetof(RoundParams, fade) == 28);
#endif

// The shield that may stop a firing's rounds: its shield ship, when that is another ship than the
// shooter (rounds leave inside their own ship's shield), is live, is on the side the firing's
// shield flag names (bit 16 of `flags`) and has a shield (`semi_axes` all above 0; zero without an
// effect row) and a pose that counts. `exists`: the shield ship's row and pose were read.
VEY_FN LightTarget round_shield(FiringRow f, bool exists, uint live, uint flags, Pose pose, vec3 semi_axes) {
  LightTarget t = no_target();
  if (!exists || f.shield_word == 0u || f.shield_word == f.shooter_word || live != 1u) return t;
  if (((flags >> 16u) & 1u) != f.shield_flag) return t;
  if (!(semi_axes.x > 0.0f && semi_axes.y > 0.0f && semi_axes.z > 0.0f) || !(pose_scale(pose) > 0.0f)) return t;
  t.valid = true;
  t.pose = pose;
  t.semi_axes = semi_axes;
  return t;
}

// How many seconds a round leaving `start` (m from the eye) at `velocity` flies: its flight time,
// cut where the path over that time enters the shield's ellipsoid, in the ship's frame at its
// pose; 0 when it starts inside the ellipsoid or on it.
VEY_FN float round_end(vec3 start, vec3 velocity, float flight_s, LightTarget shield) {
  if (!shield.valid) return flight_s;
  vec3 centre = pose_position(shield.pose);
  vec4 q = pose_rotation(shield.pose);
  vec3 s = rotate(conjugate(q), start - centre);
  VEY_PRECISE vec3 sp = vec3(s.x / shield.semi_axes.x, s.y / shield.semi_axes.y, s.z / shield.semi_axes.z);
  if (!(length_squared(sp) > 1.0f)) return 0.0f;
  float h = 0.0f;
  if (ellipsoid_entry(start, velocity * flight_s, centre, q, shield.semi_axes, h)) {
    VEY_PRECISE float cut = h * flight_s;
    return cut;
  }
  return flight_s;
}

// A drawn round: head and tail in metres from the eye, and its brightness (1 until it fades).
struct RoundStreak {
  vec3 head;
  vec3 tail;
  vec3 velocity;
  float brightness;
};

// Round `number` of firing `f` from its latch at the render time (`tick`, `fraction`): false when
// the latch does not hold that round of this firing (not latched yet, or overwritten), lies off
// the grid, or the round has ended. A round fired less than the streak ago draws from its muzzle.
VEY_FN bool round_streak(FiringRow f, uint number, RoundLatch latch, LightTarget shield, GridPos origin, uint tick,
                         float fraction, RoundParams r, VEY_OUT(RoundStreak) streak) {
  streak.head = vec3(0.0f);
  streak.tail = vec3(0.0f);
  streak.velocity = vec3(0.0f);
  streak.brightness = 0.0f;
  if (latch.number_word != number + 1u || latch.generation != f.generation) return false;
  vec3 start = vec3(0.0f);
  if (!grid_relative(latch.start, origin, start)) return false;
  vec3 v = vec3_of(latch.velocity);
  VEY_PRECISE float end = round_end(start, v, f.flight_s, shield);
  uint fired = 0u;
  float part = 0.0f;
  round_fire_time(f, number, fired, part);
  VEY_PRECISE float age = max_zero(seconds_since(tick, fraction, fired, part));
  if (!(age < end)) return false;
  VEY_PRECISE vec3 head = start + v * age;
  VEY_PRECISE vec3 tail = head - v * min(age, r.streak);
  // The fade runs over the last part of the whole flight time: a round stopped early by a shield
  // stays bright up to the shield.
  VEY_PRECISE float brightness = 1.0f;
  if (r.fade > 0.0f) {
    VEY_PRECISE float x = clamp((f.flight_s - age) / (r.fade * f.flight_s), 0.0f, 1.0f);
    brightness = x * x * (3.0f - 2.0f * x);
  }
  streak.head = head;
  streak.tail = tail;
  streak.velocity = v;
  streak.brightness = brightness;
  return true;
}

// The light of round `number` of firing row `row` in slot `slot` (source row × 32 + slot).
VEY_FN Light round_light(uint row, uint slot, uint number, FiringRow f, RoundLatch latch, LightTarget shield,
                         GridPos origin, EffectParams e, RoundParams r, LightParams p) {
  RoundStreak s;
  if (!round_streak(f, number, latch, shield, origin, e.tick, e.fraction, r, s)) return no_light();
  VEY_PRECISE vec3 colour = vec3(r.colour_r, r.colour_g, r.colour_b) * light_word(p, 9) * s.brightness;
  return make_light(s.tail, s.head, light_word(p, 10), colour, kSourceRound, row * 32u + slot);
}

VEY_END

#endif
