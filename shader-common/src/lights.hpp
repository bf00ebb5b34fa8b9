// The lights of the scene's sources, the rule that makes a light a candidate, and the distances
// that place a kept light in the screen tiles. The "lights" kernels and the CPU reference run this
// one code, so the order of every float operation is part of the definition.
//
//   EffectParams / LightFrustum                    the parameters the lights read (the rounds' are
//                                                 in rounds.hpp, with the round lights)
//   BeamEntry, BlastEntry                          the rings of the effects (the missile mirror's rows
//                                                 are in missiles.hpp)
//   light_word(p, n) / light_count_word(p, n)      word n of the light block
//   engine_light / missile_light / beam_light / blast_light
//                                                 each source's light (radius 0: no light)
//   beam_end(...)                                  where a beam ends: on the target's shield or beside it
//   light_candidate(light, ...)                    the candidate rule, key, depth code and large flag
//   fine_bin / second_bin                          the two histogram levels of a key
//   light_slices(light, vp)                        front and back depth slices of a kept light
//   tile_bounds_add / tile_rect                    the screen tiles a box covers
//   distance_level / occupancy_levels              the 16 logarithmic distance levels
//   tile_ray / tile_slope / tile_distance          a tile's ray and a point's distance to its cone
//   light_point_in_tile                            where a light comes nearest a tile
//   influence_level(v)                             21 − floor(log2 v), clamped to 0…30; 31 for ∞/NaN
#ifndef VEY_SHADER_COMMON_LIGHTS
#define VEY_SHADER_COMMON_LIGHTS

#include "shader-common/src/capsule.hpp"
#include "shader-common/src/effect_looks.hpp"
#include "shader-common/src/kinds.hpp"
#include "shader-common/src/light_bins.hpp"
#include "shader-common/src/missiles.hpp"
#include "shader-common/src/sky.hpp"

VEY_BEGIN

// The effect parameters (108 words): render tick and fraction, ship rows, ribbon cap, what the
// scene's take handed the kernels (zero in a view's parameters), the 16 class effect values, then
// the 80 words of the effect looks (named in effect_looks.hpp). Single words, not a word array:
// the GPU reads this as a uniform block, where an array's elements lie 16 bytes apart.
struct EffectParams {
  uint tick;
  float fraction;
  uint ship_rows;
  uint ribbon_cap;      // ribbon samples drawn: 0, 10, 20 or 40
  uint first_new_beam;  // beam ring row
  uint new_beams;
  uint blast_cursor;    // the blast ring row of this frame's first blast
  uint new_blasts;
  uint cleared_ships;
  uint reserved_0;
  uint reserved_1;
  uint reserved_2;
  vec4 classes[4];
  vec4 tuning[20];
};

// The five planes (a, b, c, d) of the cull parameters.
struct LightFrustum {
  vec4 planes[5];
};

// A beam-ring entry (12 words).
struct BeamEntry {
  Float3 mount_offset;
  uint shooter_word;  // shooter ship row + 1
  uint target_word;   // target ship row + 1
  uint tick;
  uint hit;
  uint seed;
  float drawn_fraction;
  float tick_fraction;
  uint reserved[2];
};

// A blast-ring entry (12 words).
struct BlastEntry {
  GridPos position;
  uint tick_word;    // tick + 1; 0 empty
  Float3 hit;        // the shield hit, a unit direction in the shield ship's frame; zero for none
  uint shield_word;  // shield ship row + 1; 0 for none
  uint kind;
  float tick_fraction;
  uint reserved_b[2];
};

#ifdef __cplusplus
static_assert(sizeof(EffectParams) == 432 && offsetof(EffectParams, cleared_ships) == 32 &&
              offsetof(EffectParams, classes) == 48 && sizeof(LightFrustum) == 80);
static_assert(sizeof(BeamEntry) == 48 && offsetof(BeamEntry, tick) == 20 && offsetof(BeamEntry, drawn_fraction) == 32);
static_assert(sizeof(BlastEntry) == 48 && offsetof(BlastEntry, hit) == 16 && offsetof(BlastEntry, shield_word) == 28 &&
              offsetof(BlastEntry, kind) == 32 && offsetof(BlastEntry, tick_fraction) == 36);
#endif

const float kNoDistance = 3.4028235e38f;  // the largest float: no occupied run applies

VEY_FN float light_word(LightParams p, int n) { return p.light_block[n / 4][n % 4]; }
VEY_FN uint light_count_word(LightParams p, int n) { return floatBitsToUint(light_word(p, n)); }
// Look words by their offsets in effect_looks.hpp.
VEY_FN float effect_word(EffectParams e, int n) { return e.tuning[n / 4][n % 4]; }
VEY_FN vec3 effect_colour(EffectParams e, int n) { return vec3(effect_word(e, n), effect_word(e, n + 1), effect_word(e, n + 2)); }
VEY_FN float class_figure(EffectParams e, uint c) { return c < 16u ? e.classes[int(c / 4u)][int(c % 4u)] : 0.0f; }

VEY_FN bool light_finite(float x) { return x < 1e30f && x > -1e30f; }
VEY_FN float max3(vec3 v) { return max(max(v.x, v.y), v.z); }
VEY_FN vec3 pose_position(Pose p) { return vec3(p.position[0], p.position[1], p.position[2]); }
VEY_FN float pose_scale(Pose p) { return p.position[3]; }
VEY_FN vec4 pose_rotation(Pose p) { return vec4(p.rotation[0], p.rotation[1], p.rotation[2], p.rotation[3]); }
// A model-space point placed by a pose.
VEY_FN vec3 pose_apply(Pose p, vec3 model) {
  VEY_PRECISE vec3 r = pose_position(p) + rotate(pose_rotation(p), model * pose_scale(p));
  return r;
}

VEY_FN Light no_light() {
  Light l;
  l.first = float3_of(vec3(0.0f));
  l.radius = 0.0f;
  l.second = l.first;
  l.source = 0u;
  l.colour = l.first;
  l.zero = 0u;
  return l;
}
VEY_FN Light make_light(vec3 a, vec3 b, float radius, vec3 colour, uint kind, uint index) {
  Light l;
  l.first = float3_of(a);
  l.radius = radius;
  l.second = float3_of(b);
  l.source = light_source_word(kind, index);
  l.colour = float3_of(colour);
  l.zero = 0u;
  return l;
}

// Seconds from a tick and fraction to the render time (negative before it).
VEY_FN float seconds_since(uint render_tick, float render_fraction, uint tick, float fraction) {
  VEY_PRECISE float s = (float(int(render_tick - tick)) + (render_fraction - fraction)) * 0.05f;
  return s;
}

// Grid steps relative to the camera as metres; false beyond ±2^30 steps.
VEY_FN bool grid_relative(GridPos p, GridPos origin, VEY_OUT(vec3) metres) {
  int dx = wrapping_sub(p.x, origin.x);
  int dy = wrapping_sub(p.y, origin.y);
  int dz = wrapping_sub(p.z, origin.z);
  const int kLimit = 1073741824;
  if (dx >= kLimit || dx < -kLimit || dy >= kLimit || dy < -kLimit || dz >= kLimit || dz < -kLimit) return false;
  metres = vec3(float(dx) * kMetresPerGridStep, float(dy) * kMetresPerGridStep, float(dz) * kMetresPerGridStep);
  return true;
}

// The engine light of ship row `index`; `effect` is its kind's effect row when `has_effect`.
VEY_FN Light engine_light(uint index, ShipRow row, Pose pose, bool has_effect, EffectKindRow effect, EffectParams e,
                          LightParams p) {
  if (row.live == 0u || !has_effect || effect.engine_count == 0u || !(pose_scale(pose) > 0.0f)) return no_light();
  VEY_PRECISE float t = (float(int(e.tick - row.start_tick)) + e.fraction) * 0.05f;
  VEY_PRECISE vec3 v = vec3(float(row.velocity.x) * kVelocityStep, float(row.velocity.y) * kVelocityStep,
                            float(row.velocity.z) * kVelocityStep);
  VEY_PRECISE vec3 a = vec3(float(row.acceleration.x) * kAccelerationStep,
                            float(row.acceleration.y) * kAccelerationStep,
                            float(row.acceleration.z) * kAccelerationStep);
  VEY_PRECISE vec3 now = v + a * t;
  VEY_PRECISE vec3 thrust = a + now * class_figure(e, row.identity_word & 0xFFFFu);
  VEY_PRECISE float h = 0.5f * t * t;
  vec4 q = turned(orientation_get(row.orientation), segment_rotation(ship_segment(row), t, h));
  vec3 forward = rotate(q, vec3(1.0f, 0.0f, 0.0f));
  VEY_PRECISE float push = max_zero(dot3(thrust, forward)) / effect_word(e, kLookFullThrottle);
  VEY_PRECISE float throttle = push < 1.0f ? push : 1.0f;
  if (!(throttle > 0.0f)) return no_light();
  vec3 at = pose_apply(pose, vec3_of(effect.trail_origin));
  VEY_PRECISE float radius =
      clamp(effect.ribbon.values[3] * light_word(p, 5), light_word(p, 6), light_word(p, 7));
  VEY_PRECISE vec3 colour = vec3_of(effect.plume_colour) * throttle * light_word(p, 4);
  return make_light(at, at, radius, colour, kSourceEngine, index);
}

// How hard the missile burns, 0 … 1 before quantising, by its phase and its chain's boost,
// cruise and rise accelerations (flight figures 1, 2 and 12; 0 gives no light).
VEY_FN float missile_burn(uint phase, float figure_1, float figure_2, float figure_12) {
  if (phase == 1u || phase == 3u) return 1.0f;
  if (phase != 0u && phase != 2u) return 0.0f;
  if (!(figure_1 > 0.0f)) return 0.0f;
  VEY_PRECISE float b = (phase == 0u ? figure_12 : figure_2) / figure_1;
  return b;
}

// The burn of a missile by its phase word and its chain row.
VEY_FN float missile_burn(uint phase, ChainRow chain) {
  return missile_burn(phase, chain.flight.boost_acceleration, chain.flight.cruise_acceleration,
                      chain.flight.rise_acceleration);
}

// The light of missile row `index` at its cull pose; `kind` is the chain's kind row when `has_kind`.
VEY_FN Light missile_light(uint index, MissileRow m, ChainRow chain, Pose pose, bool has_kind, KindRow kind,
                           LightParams p) {
  if (m.chain_word == 0u || !(pose_scale(pose) > 0.0f)) return no_light();
  VEY_PRECISE float burn = missile_burn(m.phase, chain);
  if (!(burn > 0.0f)) return no_light();
  vec3 rear = vec3(0.0f);
  if (has_kind) rear = vec3(kind.centre.x - kind.radius, kind.centre.y, kind.centre.z);
  vec3 at = pose_apply(pose, rear);
  VEY_PRECISE vec3 colour = vec3(light_word(p, 16), light_word(p, 17), light_word(p, 18)) * light_word(p, 19) * burn;
  return make_light(at, at, light_word(p, 8), colour, kSourceMissile, index);
}

// Where a path from `start` along `path` first enters the ellipsoid of `semi` axes centred at
// `centre` and turned by `q` (all relative to the camera): the fraction h in (0, 1]; false when it
// starts inside, misses or enters beyond the path's end.
VEY_FN bool ellipsoid_entry(vec3 start, vec3 path, vec3 centre, vec4 q, vec3 semi, VEY_OUT(float) h) {
  vec4 inv = conjugate(q);
  vec3 s = rotate(inv, start - centre);
  vec3 d = rotate(inv, path);
  VEY_PRECISE vec3 sp = vec3(s.x / semi.x, s.y / semi.y, s.z / semi.z);
  VEY_PRECISE vec3 dp = vec3(d.x / semi.x, d.y / semi.y, d.z / semi.z);
  VEY_PRECISE float c = length_squared(sp) - 1.0f;
  if (!(c > 0.0f)) return false;
  VEY_PRECISE float a = length_squared(dp);
  VEY_PRECISE float b = dot3(sp, dp);
  if (!(a > 0.0f) || !(b < 0.0f)) return false;
  VEY_PRECISE float disc = b * b - a * c;
  if (!(disc >= 0.0f)) return false;
  VEY_PRECISE float entry = (-b - sqrt(disc)) / a;
  if (!(entry > 0.0f) || entry > 1.0f) return false;
  h = entry;
  return true;
}

// The target of a beam, or the shield that stops a firing's rounds, as the kernels find it: valid
// when the row exists and may be hit (live, team, shield axes, pose scale as its caller requires).
struct LightTarget {
  bool valid;
  Pose pose;
  vec3 semi_axes;  // model units; a beam scales them by its target pose's scale
  float kind_radius;
};

VEY_FN LightTarget no_target() {
  LightTarget t;
  t.valid = false;
  t.pose.position[0] = 0.0f;
  t.pose.position[1] = 0.0f;
  t.pose.position[2] = 0.0f;
  t.pose.position[3] = 0.0f;
  t.pose.rotation[0] = 0.0f;
  t.pose.rotation[1] = 0.0f;
  t.pose.rotation[2] = 0.0f;
  t.pose.rotation[3] = 1.0f;
  t.semi_axes = vec3(0.0f);
  t.kind_radius = 0.0f;
  return t;
}

// A beam's target: its row exists (`exists`) with a pose scale above 0; its shield axes (zero
// without an effect row) and its kind's radius (zero without a kind).
VEY_FN LightTarget beam_target(bool exists, Pose pose, bool has_effect, EffectKindRow effect, bool has_kind,
                               KindRow kind) {
  LightTarget t = no_target();
  if (!exists || !(pose_scale(pose) > 0.0f)) return t;
  t.valid = true;
  t.pose = pose;
  if (has_effect) t.semi_axes = vec3_of(effect.semi_axes);
  if (has_kind) t.kind_radius = kind.radius * pose_scale(pose);
  return t;
}

// A unit vector perpendicular to the unit vector d: the first of +y and +x that is not nearly
// along d, with its part along d removed.
VEY_FN vec3 beam_perpendicular(vec3 d) {
  vec3 up = abs(d.y) < 0.9f ? vec3(0.0f, 1.0f, 0.0f) : vec3(1.0f, 0.0f, 0.0f);
  return unit_or_zero(cross3(cross3(d, up), d));
}

// The cosine and sine of an angle given in 2^-24 turns (the low 24 bits of `turns`), worked out
// with + and × alone: the device's cos and sin round differently from the C library's, and the
// beam's end must come out the same on both. Within 2e-7 of the true values.
VEY_FN vec2 turn_cos_sin(uint turns) {
  uint t = turns & 0xFFFFFFu;
  uint quadrant = t >> 22u;
  VEY_PRECISE float x = float(t & 0x3FFFFFu) * (1.5707964f / 4194304.0f);
  VEY_PRECISE float x2 = x * x;
  VEY_PRECISE float s =
      x * (1.0f + x2 * (-0.16666667f + x2 * (0.008333334f + x2 * (-1.984127e-4f + x2 * (2.7557319e-6f + x2 * -2.5052108e-8f)))));
  VEY_PRECISE float c =
      1.0f + x2 * (-0.5f + x2 * (0.041666668f + x2 * (-0.0013888889f + x2 * (2.4801587e-5f + x2 * (-2.7557319e-7f + x2 * 2.0876757e-9f)))));
  if (quadrant == 0u) return vec2(c, s);
  if (quadrant == 1u) return vec2(-s, c);
  if (quadrant == 2u) return vec2(-c, -s);
  return vec2(s, -c);
}

// Where a beam from `tail` ends, before its reach fraction cuts it. A hit ends where the line
// towards the target enters its shield ellipsoid (the target's centre when it misses or enters
// beyond it, the tail when the tail is inside); a miss aims beside the target, at a point on a
// circle perpendicular to the line of fire (angle from the seed's top 24 bits, radius
// kLookBeamMiss × the target's size, at least kLookBeamLeastSize without a shield) and runs
// kLookBeamRun times as far. The lights and the beam draw both end their beams here.
VEY_FN vec3 beam_end(vec3 tail, LightTarget target, bool hit, uint seed, EffectParams e) {
  vec3 centre = pose_position(target.pose);
  vec3 semi = target.semi_axes * pose_scale(target.pose);
  bool shielded = semi.x > 0.0f && semi.y > 0.0f && semi.z > 0.0f;
  if (hit) {
    if (!shielded) return centre;
    vec4 inv = conjugate(pose_rotation(target.pose));
    vec3 s = rotate(inv, tail - centre);
    VEY_PRECISE vec3 sp = vec3(s.x / semi.x, s.y / semi.y, s.z / semi.z);
    if (!(length_squared(sp) > 1.0f)) return tail;
    float h = 0.0f;
    if (!ellipsoid_entry(tail, centre - tail, centre, pose_rotation(target.pose), semi, h)) return centre;
    VEY_PRECISE vec3 head = tail + (centre - tail) * h;
    return head;
  }
  VEY_PRECISE float size =
      shielded ? max(max(semi.x, semi.y), semi.z) : max(effect_word(e, kLookBeamLeastSize), target.kind_radius);
  vec3 d = unit_or_zero(centre - tail);
  vec3 u = beam_perpendicular(d);
  vec3 w = cross3(d, u);
  vec2 turn = turn_cos_sin(seed >> 8u);
  VEY_PRECISE vec3 side = (u * turn.x + w * turn.y) * (effect_word(e, kLookBeamMiss) * size);
  VEY_PRECISE vec3 aim = centre + side;
  VEY_PRECISE vec3 end = tail + (aim - tail) * effect_word(e, kLookBeamRun);
  return end;
}

// The capsule that beam-ring entry `b` draws at the time of `e` (its tick and fraction), given its
// shooter's pose (when `shooter_valid`) and target: from the shooter's mount to the beam's end cut
// at the reach fraction, while 0 ≤ age / life ≤ 1, fading from the beam's colour × brightness.
VEY_FN Capsule beam_capsule(BeamEntry b, bool shooter_valid, Pose shooter, LightTarget target, EffectParams e) {
  if (!shooter_valid || !target.valid) return no_capsule();
  VEY_PRECISE float age = seconds_since(e.tick, e.fraction, b.tick, b.tick_fraction);
  VEY_PRECISE float x = age / effect_word(e, kLookBeamLife);
  if (!(x >= 0.0f && x <= 1.0f)) return no_capsule();
  Capsule c;
  c.drawn = true;
  c.tail = pose_apply(shooter, vec3_of(b.mount_offset));
  vec3 end = beam_end(c.tail, target, b.hit != 0u, b.seed, e);
  VEY_PRECISE float reach = clamp(b.drawn_fraction, 0.0f, 1.0f);
  VEY_PRECISE vec3 head = c.tail + (end - c.tail) * reach;
  c.head = head;
  c.tail_radius = effect_word(e, kLookBeamRadius);
  c.head_radius = c.tail_radius;
  VEY_PRECISE vec3 colour = effect_colour(e, kLookBeamColour) * effect_word(e, kLookBeamBrightness) * (1.0f - x);
  c.tail_colour = colour;
  c.head_colour = colour;
  return c;
}

// The light of beam-ring entry `index`: along the capsule the beam draws.
VEY_FN Light beam_light(uint index, BeamEntry b, bool shooter_valid, Pose shooter, LightTarget target,
                        EffectParams e, LightParams p) {
  Capsule c = beam_capsule(b, shooter_valid, shooter, target, e);
  if (!c.drawn) return no_light();
  VEY_PRECISE vec3 colour = c.head_colour * light_word(p, 11);
  return make_light(c.tail, c.head, light_word(p, 12), colour, kSourceBeam, index);
}

// The light of blast-ring entry `index`.
VEY_FN Light blast_light(uint index, BlastEntry b, GridPos origin, EffectParams e, LightParams p) {
  if (b.tick_word == 0u || b.kind > 1u) return no_light();
  VEY_PRECISE float age = seconds_since(e.tick, e.fraction, b.tick_word - 1u, b.tick_fraction);
  VEY_PRECISE float duration = effect_word(e, b.kind == 0u ? kLookBallLife : kLookFlashLife);
  VEY_PRECISE float u = age / duration;
  if (!(u >= 0.0f && u <= 1.0f)) return no_light();
  vec3 at = vec3(0.0f);
  if (!grid_relative(b.position, origin, at)) return no_light();
  if (b.kind == 0u) {
    if (!(effect_word(e, kLookBallScale) > 0.0f)) return no_light();
    VEY_PRECISE float glow = pow(1.0f - u, effect_word(e, kLookBallFadeExponent));
    VEY_PRECISE vec3 colour = vec3(light_word(p, 20), light_word(p, 21), light_word(p, 22)) * light_word(p, 23) * glow;
    return make_light(at, at, light_word(p, 13), colour, kSourceBlast, index);
  }
  if (!(effect_word(e, kLookFlashScale) > 0.0f)) return no_light();
  VEY_PRECISE float glow = 1.0f - u;
  VEY_PRECISE float size = (effect_word(e, kLookFlashStartRadius) + effect_word(e, kLookFlashGrowth) * u) * effect_word(e, kLookFlashScale);
  VEY_PRECISE vec3 colour = vec3(light_word(p, 24), light_word(p, 25), light_word(p, 26)) * light_word(p, 27) * glow;
  return make_light(at, at, light_word(p, 14) * size, colour, kSourceBlast, index);
}

// The smaller view depth of a light's ends minus its radius, and the larger plus it.
VEY_FN float light_front_depth(Light l, mat4 vp) {
  VEY_PRECISE float z = min(light_view_depth(vp, vec3_of(l.first)), light_view_depth(vp, vec3_of(l.second))) - l.radius;
  return z;
}
VEY_FN float light_back_depth(Light l, mat4 vp) {
  VEY_PRECISE float z = max(light_view_depth(vp, vec3_of(l.first)), light_view_depth(vp, vec3_of(l.second))) + l.radius;
  return z;
}

// The source kind's weight in the key (words 28 to 31).
VEY_FN float key_weight(uint kind, LightParams p) {
  if (kind == kSourceEngine) return light_word(p, 28);
  if (kind == kSourceMissile) return light_word(p, 29);
  if (kind == kSourceBlast) return light_word(p, 30);
  if (kind == kSourceRound || kind == kSourceBeam) return light_word(p, 31);
  return 1.0f;
}

// The candidate rule: false when the light is rejected; else the faded light, its key, its front's
// depth code and its large flag.
VEY_FN bool light_candidate(Light l, LightFrustum frustum, mat4 vp, LightParams p, VEY_OUT(LightCandidate) c) {
  vec3 a = vec3_of(l.first);
  vec3 b = vec3_of(l.second);
  vec3 col = vec3_of(l.colour);
  for (int i = 0; i < 3; ++i) {
    if (!light_finite(a[i]) || !light_finite(b[i]) || !light_finite(col[i])) return false;
  }
  if (!light_finite(l.radius) || !(l.radius > 0.0f)) return false;
  VEY_PRECISE vec3 centre = (a + b) * 0.5f;
  VEY_PRECISE float extent = length3(b - a) * 0.5f + l.radius;
  for (int i = 0; i < 5; ++i) {
    vec4 q = frustum.planes[i];
    VEY_PRECISE float side = ((q.x * centre.x + q.y * centre.y) + q.z * centre.z) + q.w;
    if (side < -extent) return false;
  }
  VEY_PRECISE float r2 = extent * extent;
  VEY_PRECISE float figure = max3(col) * r2 / (length_squared(centre) + r2);
  float threshold = light_word(p, 0);
  if (!(figure >= threshold) || !(figure > 0.0f) || isinf(figure)) return false;
  VEY_PRECISE float x = clamp((figure - threshold) / threshold, 0.0f, 1.0f);
  VEY_PRECISE float fade = x * x * (3.0f - 2.0f * x);
  l.colour = float3_of(col * fade);
  uint kind = light_source_kind(l.source);
  VEY_PRECISE float weighted = figure * key_weight(kind, p);
  uint key = floatBitsToUint(figure);
  if (!isinf(weighted) && !isnan(weighted)) key = max(floatBitsToUint(weighted), 0x00800000u);
  c.light = l;
  c.key = key;
  c.depth_code = light_depth_code(light_front_depth(l, vp));
  c.zero = 0u;
  c.large = (extent >= light_word(p, 1) && kind != kSourceBlast) ? 1u : 0u;
  return true;
}

VEY_FN uint fine_bin(uint key) { return key >> 19u; }
VEY_FN uint second_bin(uint key) { return (key >> 7u) % 4096u; }

// A kept light's depth slices: front in bits 0 to 7, back in bits 8 to 15.
VEY_FN uint light_slices(Light l, mat4 vp) {
  uint front = light_depth_code(light_front_depth(l, vp)) / 16u;
  uint back = light_depth_code(light_back_depth(l, vp)) / 16u;
  return front | (back << 8u);
}

// The screen bounds of points in tile units, or the whole grid once any point lies at a view
// depth of 0.5 m or less.
struct TileBounds {
  bool whole;
  float x0;
  float y0;
  float x1;
  float y1;
};
VEY_FN TileBounds tile_bounds_empty() {
  TileBounds t;
  t.whole = false;
  t.x0 = kNoDistance;
  t.y0 = kNoDistance;
  t.x1 = -kNoDistance;
  t.y1 = -kNoDistance;
  return t;
}
VEY_FN TileBounds tile_bounds_add(TileBounds t, mat4 vp, vec3 q) {
  VEY_PRECISE vec4 h = sky_transform(vp, vec4(q, 1.0f));
  if (!(h.w > 0.5f)) {
    t.whole = true;
    return t;
  }
  VEY_PRECISE float x = (h.x / h.w / 2.0f + 0.5f) * 64.0f;
  VEY_PRECISE float y = (0.5f - h.y / h.w / 2.0f) * 36.0f;
  t.x0 = min(t.x0, x);
  t.x1 = max(t.x1, x);
  t.y0 = min(t.y0, y);
  t.y1 = max(t.y1, y);
  return t;
}
// The eight corners of the box of half-size `half` around `c`.
VEY_FN TileBounds tile_bounds_box(TileBounds t, mat4 vp, vec3 c, float half_size) {
  for (int i = 0; i < 8; ++i) {
    vec3 corner = vec3((i & 1) != 0 ? c.x + half_size : c.x - half_size, (i & 2) != 0 ? c.y + half_size : c.y - half_size,
                       (i & 4) != 0 ? c.z + half_size : c.z - half_size);
    t = tile_bounds_add(t, vp, corner);
  }
  return t;
}
// An inclusive rectangle of tiles.
struct TileRect {
  uint x0;
  uint y0;
  uint x1;
  uint y1;
};
// The tiles of the bounds, truncated and clamped; false when they lie wholly outside the grid.
VEY_FN bool tile_rect(TileBounds t, VEY_OUT(TileRect) rect) {
  if (t.whole) {
    rect.x0 = 0u;
    rect.y0 = 0u;
    rect.x1 = kTileColumns - 1u;
    rect.y1 = kTileRows - 1u;
    return true;
  }
  if (!(t.x1 >= 0.0f) || !(t.x0 < 64.0f) || !(t.y1 >= 0.0f) || !(t.y0 < 36.0f)) return false;
  rect.x0 = uint(min(max(saturating_i32(t.x0), 0), 63));
  rect.y0 = uint(min(max(saturating_i32(t.y0), 0), 35));
  rect.x1 = uint(min(max(saturating_i32(t.x1), 0), 63));
  rect.y1 = uint(min(max(saturating_i32(t.y1), 0), 35));
  return true;
}

// Level 0 up to 16 m, then 1.25 levels per doubling, at most 15.
VEY_FN uint distance_level(float d) {
  if (!(d > 16.0f)) return 0u;
  VEY_PRECISE float l = floor(1.25f * log2(d / 16.0f));
  return min(15u, saturating_u32(l));
}
// The levels from level(max(0, D − r)) to level(D + r) as bits.
VEY_FN uint occupancy_levels(float distance, float radius) {
  uint lo = distance_level(max_zero(distance - radius));
  uint hi = distance_level(distance + radius);
  uint bits = 0u;
  for (uint l = lo; l <= hi; ++l) bits |= 1u << l;
  return bits;
}

// Where a ship drawn with a mesh stands: false for no kind, a drawn tier at or past the kind's
// mesh tiers, a pose scale or radius of 0 or less, or a sphere wholly within 0.5 m of depth.
// Otherwise its tile rectangle (false when off the grid too) and its distance levels.
VEY_FN bool ship_occupancy(uint drawn_tier, KindRow kind, Pose pose, mat4 vp, VEY_OUT(TileRect) rect,
                           VEY_OUT(uint) levels) {
  if (drawn_tier >= kind.mesh_tiers || !(pose_scale(pose) > 0.0f)) return false;
  vec3 c = pose_apply(pose, vec3_of(kind.centre));
  VEY_PRECISE float r = kind.radius * pose_scale(pose);
  if (!(r > 0.0f)) return false;
  VEY_PRECISE float depth = light_view_depth(vp, c) + r;
  if (!(depth > 0.5f)) return false;
  if (!tile_rect(tile_bounds_box(tile_bounds_empty(), vp, c, r), rect)) return false;
  levels = occupancy_levels(length3(c), r);
  return true;
}

// The tiles a kept light's boxes cover (both ends, half-size its radius).
VEY_FN bool light_rect(Light l, mat4 vp, VEY_OUT(TileRect) rect) {
  TileBounds t = tile_bounds_box(tile_bounds_empty(), vp, vec3_of(l.first), l.radius);
  t = tile_bounds_box(t, vp, vec3_of(l.second), l.radius);
  return tile_rect(t, rect);
}

// The direction through tile (x, y)'s centre, and the cone slope of one tile.
VEY_FN vec3 tile_ray(mat4 inverse_vp, uint x, uint y) {
  return sky_direction(inverse_vp, (float(x) + 0.5f) / 32.0f - 1.0f, 1.0f - (float(y) + 0.5f) / 18.0f);
}
VEY_FN float tile_slope(mat4 vp, float width, float height) {
  VEY_PRECISE float l = length3(vec3(vp[0][1], vp[1][1], vp[2][1]));
  VEY_PRECISE float a = (width / height) / (64.0f * l);
  VEY_PRECISE float b = 1.0f / (36.0f * l);
  VEY_PRECISE float s = sqrt(a * a + b * b);
  return s;
}

// The next run of occupied levels of `occupancy` from `level` on, as ray distances: false when no
// run is left; else `lo`–`hi` (the near end pulled in by the cone's slope) and `level` past the run.
VEY_FN bool next_band(uint occupancy, float slope, VEY_INOUT(uint) level, VEY_OUT(float) lo, VEY_OUT(float) hi) {
  while (level < 16u && (occupancy & (1u << level)) == 0u) ++level;
  if (level >= 16u) return false;
  uint a = level;
  uint b = a;
  while (b < 16u && (occupancy & (1u << b)) != 0u) ++b;
  level = b;
  VEY_PRECISE float near = 0.0f;
  if (a > 0u) {
    near = 16.0f * exp2(0.8f * float(min(a, 15u))) / sqrt(1.0f + slope * slope);
  }
  VEY_PRECISE float far = b == 16u ? kNoDistance : 16.0f * exp2(0.8f * float(min(b, 15u)));
  lo = near;
  hi = far;
  return true;
}

// The near (x) and plain (y) distance of a point to a tile's cone, over the tile's occupied
// distance levels (an occupancy of 0 or of all sixteen levels: the whole cone).
VEY_FN vec2 tile_distance(vec3 q, vec3 ray, float slope, uint occupancy, float radius) {
  VEY_PRECISE float t = dot3(q, ray);
  if (occupancy == 0u || (occupancy & 0xFFFFu) == 0xFFFFu) {
    VEY_PRECISE float tp = max_zero(t);
    VEY_PRECISE float d = max_zero(length3(q - ray * tp) - tp * slope);
    return vec2(d, d);
  }
  VEY_PRECISE vec3 off = q - ray * t;
  VEY_PRECISE float off2 = length_squared(off);
  VEY_PRECISE float d1 = kNoDistance;
  VEY_PRECISE float d2 = kNoDistance;
  uint level = 0u;
  VEY_PRECISE float lo = 0.0f;
  VEY_PRECISE float hi = 0.0f;
  while (next_band(occupancy, slope, level, lo, hi)) {
    VEY_PRECISE float nlo = max(lo, t - radius);
    VEY_PRECISE float nhi = min(hi, t + radius);
    if (!(nlo <= nhi)) continue;
    VEY_PRECISE float clamped = clamp(t, nlo, nhi);
    VEY_PRECISE float dt = clamped - t;
    VEY_PRECISE float plain = sqrt(dt * dt + off2);
    VEY_PRECISE float near = max_zero(plain - nhi * slope);
    if (near < d1) d1 = near;
    if (plain < d2) d2 = plain;
  }
  return vec2(d1, d2);
}

// The segment point nearest the ray point closest to `q`.
VEY_FN vec3 segment_step(vec3 p0, vec3 p1, vec3 ray, vec3 q) {
  VEY_PRECISE vec3 on_ray = ray * max_zero(dot3(q, ray));
  VEY_PRECISE vec3 d = p1 - p0;
  VEY_PRECISE float len2 = length_squared(d);
  if (!(len2 > 0.0f)) return p0;
  VEY_PRECISE float u = clamp(dot3(on_ray - p0, d) / len2, 0.0f, 1.0f);
  VEY_PRECISE vec3 r = p0 + d * u;
  return r;
}

// The segment point nearest the ray among ray coordinates in [lo, hi].
VEY_FN vec3 segment_ray_nearest(vec3 p0, vec3 p1, vec3 ray, float lo, float hi) {
  VEY_PRECISE vec3 d = p1 - p0;
  VEY_PRECISE float a = length_squared(d);
  if (!(a > 0.0f)) return p0;
  VEY_PRECISE float b = dot3(d, ray);
  VEY_PRECISE float c = dot3(p0, ray);
  VEY_PRECISE float e = dot3(d, p0);
  VEY_PRECISE float den = a - b * b;
  VEY_PRECISE float u = 0.0f;
  if (den > 1e-12f * a) u = (b * c - e) / den;
  u = clamp(u, 0.0f, 1.0f);
  VEY_PRECISE vec3 s = p0 + d * u;
  VEY_PRECISE float t = clamp(dot3(s, ray), lo, hi);
  VEY_PRECISE vec3 r = ray * t;
  VEY_PRECISE float v = clamp(dot3(r - p0, d) / a, 0.0f, 1.0f);
  VEY_PRECISE vec3 n = p0 + d * v;
  return n;
}

// The light's point nearest a tile's cone under `occupancy`.
VEY_FN vec3 light_point_in_tile(Light l, vec3 ray, float slope, uint occupancy) {
  vec3 p0 = vec3_of(l.first);
  vec3 p1 = vec3_of(l.second);
  if (p0 == p1) return p0;
  vec2 d0 = tile_distance(p0, ray, slope, occupancy, l.radius);
  vec2 e1 = tile_distance(p1, ray, slope, occupancy, l.radius);
  vec3 best = p0;
  float best_d = d0.x;
  if (e1.x < best_d) {
    best = p1;
    best_d = e1.x;
  }
  VEY_PRECISE vec3 mid = (p0 + p1) * 0.5f;
  vec2 dm = tile_distance(mid, ray, slope, occupancy, l.radius);
  if (dm.x < best_d) {
    best = mid;
    best_d = dm.x;
  }
  if (occupancy != 0u && (occupancy & 0xFFFFu) != 0xFFFFu) {
    uint level = 0u;
    VEY_PRECISE float lo = 0.0f;
    VEY_PRECISE float hi = 0.0f;
    while (next_band(occupancy, slope, level, lo, hi)) {
      vec3 c = segment_ray_nearest(p0, p1, ray, lo, hi);
      vec2 dc = tile_distance(c, ray, slope, occupancy, l.radius);
      if (dc.x < best_d) {
        best = c;
        best_d = dc.x;
      }
    }
  }
  return segment_step(p0, p1, ray, best);
}

// 21 − floor(log2 v) clamped to 0…30, from the float's biased exponent; 31 when v is not finite.
VEY_FN uint influence_level(float v) {
  if (isinf(v) || isnan(v)) return 31u;
  int e = int((floatBitsToUint(v) >> 23u) & 0xFFu);
  return uint(min(max(148 - e, 0), 30));
}

// Whether a light reaches tile (x, y) at an occupied level, and at which influence level.
VEY_FN bool light_tile_level(Light l, vec3 ray, float slope, uint occupancy, float softening, VEY_OUT(uint) level) {
  float strength = max3(vec3_of(l.colour));
  vec3 free_point = light_point_in_tile(l, ray, slope, 0u);
  vec2 free_d = tile_distance(free_point, ray, slope, 0u, l.radius);
  if (!(free_d.x < l.radius) || !(strength / (free_d.x * free_d.x + 1.0f) > 0.0f)) return false;
  // With no occupancy, or all of it, the occupied search is the free one.
  vec2 d = free_d;
  if (occupancy != 0u && (occupancy & 0xFFFFu) != 0xFFFFu) {
    vec3 point = light_point_in_tile(l, ray, slope, occupancy);
    d = tile_distance(point, ray, slope, occupancy, l.radius);
  }
  if (!(d.x < l.radius)) return false;
  VEY_PRECISE float v = strength / (d.y * d.y + softening);
  level = influence_level(v);
  return true;
}

VEY_END

#endif
