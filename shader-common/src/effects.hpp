// The rules of the effect kernels and draws that the CPU tests run too: the planar depth, a
// ship's throttle and thrust, the distant and drawn shares of its tiers, a thruster's strength and
// pulse, the blast shapes and the shield's quad. The "effects" programs and the tests run this one
// text. Looks are read by their word offsets (effect_looks.hpp).
//
//   planar_depth(near, depth)                  what the depth resolve writes for the nearest sample
//   ship_throttle(row, e, tick, fraction)      0 … 1, the forward thrust against full throttle
//   tier_shares(decision words, kind)          distant and drawn shares of a ship's tiers
//   thruster_strength(...) / thruster_gate(...)  how hard a thruster fires and whether it is lit now
//   thruster_pulse_hash(row)                   each ship's pulse phase, 24 bits
//   blast_shape(kind, age, e)                  a blast's radius and colour, or nothing
//   shield_half_size(a, d)                     the quad that covers a shield sphere's silhouette
#ifndef VEY_SHADER_COMMON_EFFECTS
#define VEY_SHADER_COMMON_EFFECTS

#include "shader-common/src/lights.hpp"

VEY_BEGIN

// Ribbon samples: one every two ticks, 41 rows a ship slot, found again by the low 24 bits of
// their stamp; a missed run of up to 20 samples is filled in, a longer one wipes the ring.
const uint kRibbonRowsPerShip = 41u;
const uint kRibbonStampMask = 0xFFFFFFu;
const uint kRibbonGapFill = 20u;
const uint kMaxRibbonSamples = 40u;
const uint kRibbonVertices = 720u;  // 40 segments of three capsules of six vertices
const uint kMaxPlumes = 4u;         // a ship's first engines
const uint kMaxThrusters = 10u;

// A ribbon ring row (8 words): | 0 position at the sample's tick | 12 stamp: (sample mod 0xFFFFFF) + 1
// in bits 0–23, the intensity × 255 in bits 24–31 | 16 orientation (x, y, z, w) |.
struct RibbonSample {
  GridPos position;
  uint stamp;
  float rotation[4];
};

#ifdef __cplusplus
static_assert(sizeof(RibbonSample) == 32);
#endif

VEY_FN uint ribbon_stamp(uint number) { return number % kRibbonStampMask + 1u; }
VEY_FN bool ribbon_holds(RibbonSample r, uint number) { return (r.stamp & kRibbonStampMask) == ribbon_stamp(number); }
VEY_FN float ribbon_intensity(RibbonSample r) { return float(r.stamp >> 24u) / 255.0f; }
VEY_FN uint ribbon_intensity_byte(float i) { return uint(roundEven(clamp(i, 0.0f, 1.0f) * 255.0f)); }

// smoothstep(0, 1, x) with x clamped first (NaN → 0).
VEY_FN float effect_smooth(float x) {
  VEY_PRECISE float c = x > 0.0f ? min(x, 1.0f) : 0.0f;
  VEY_PRECISE float s = c * c * (3.0f - 2.0f * c);
  return s;
}

// The planar depth of a pixel from its nearest (largest, the depth being reversed) sample: the
// distance along the view axis, near ÷ depth, or the largest float where nothing was drawn.
VEY_FN float planar_depth(float near, float depth) {
  if (!(depth > 0.0f)) return kNoDistance;
  VEY_PRECISE float d = near / depth;
  return d;
}

// A ship's thrust at a time: acceleration + c × velocity, c its class's effect value.
VEY_FN vec3 ship_thrust(ShipRow row, EffectParams e, uint tick, float fraction) {
  VEY_PRECISE float t = ship_time(row, tick, fraction);
  VEY_PRECISE vec3 v = vec3(float(row.velocity.x) * kVelocityStep, float(row.velocity.y) * kVelocityStep,
                            float(row.velocity.z) * kVelocityStep);
  VEY_PRECISE vec3 a = vec3(float(row.acceleration.x) * kAccelerationStep,
                            float(row.acceleration.y) * kAccelerationStep,
                            float(row.acceleration.z) * kAccelerationStep);
  VEY_PRECISE vec3 now = v + a * t;
  VEY_PRECISE vec3 thrust = a + now * class_figure(e, row.identity_word & 0xFFFFu);
  return thrust;
}

// The throttle: the thrust along the ship's +X axis against the look's full throttle, 0 … 1.
VEY_FN float ship_throttle(ShipRow row, EffectParams e, uint tick, float fraction) {
  vec3 thrust = ship_thrust(row, e, tick, fraction);
  vec3 forward = rotate(ship_rotation(row, tick, fraction), vec3(1.0f, 0.0f, 0.0f));
  VEY_PRECISE float push = max_zero(dot3(thrust, forward)) / effect_word(e, kLookFullThrottle);
  return push < 1.0f ? push : 1.0f;
}

// How much of a ship is drawn at its distant tiers (the dot, and the impostor when the kind has
// one) and how much is drawn at all, from the four first words of its cull decision.
struct TierShares {
  float distant;
  float drawn;
};

VEY_FN bool tier_distant(KindRow kind, uint tier) {
  if (tier == dot_tier(kind.tier_count)) return true;
  return kind.tier_count == kind.mesh_tiers + 2u && tier == kind.mesh_tiers;
}

VEY_FN TierShares tier_shares(uint drawn_kind, uint drawn_tier, uint faded_from, uint share_word, KindRow kind) {
  TierShares s;
  s.distant = 0.0f;
  s.drawn = 0.0f;
  if (drawn_kind == 0u) return s;
  VEY_PRECISE float w = float(share_word & 127u) / 127.0f;
  VEY_PRECISE float distant = tier_distant(kind, drawn_tier) ? w : 0.0f;
  VEY_PRECISE float drawn = w;
  if (faded_from >= 1u) {
    if (tier_distant(kind, faded_from - 1u)) distant = distant + (1.0f - w);
    drawn = drawn + (1.0f - w);
  }
  s.distant = distant;
  s.drawn = drawn;
  return s;
}

// A thruster's strength, 0 … 1: the thrust across the ship's heading a quarter second on, and the
// angular acceleration, each against the thruster's nozzle, in the ship's frame at the time.
VEY_FN float thruster_strength(ShipRow row, EffectParams e, uint tick, float fraction, EngineRow thruster,
                               KindRow kind) {
  vec3 thrust = ship_thrust(row, e, tick, fraction);
  vec4 ahead = turned(orientation_get(row.orientation), segment_rotation(ship_segment(row), 0.25f, 0.03125f));
  vec3 f = rotate(ahead, vec3(1.0f, 0.0f, 0.0f));
  VEY_PRECISE vec3 lateral = thrust - f * max_zero(dot3(thrust, f));
  vec4 back = conjugate(ship_rotation(row, tick, fraction));
  vec3 l = rotate(back, lateral);
  VEY_PRECISE vec3 spin = vec3(float(row.angular_acceleration.x) * kAngularAccelerationStep,
                               float(row.angular_acceleration.y) * kAngularAccelerationStep,
                               float(row.angular_acceleration.z) * kAngularAccelerationStep);
  vec3 alpha = rotate(back, spin);
  vec3 out_of = -vec3_of(thruster.direction);
  VEY_PRECISE vec3 arm = vec3_of(thruster.position) - vec3_of(kind.centre);
  VEY_PRECISE float demand = max_zero(dot3(l, out_of)) +
                             effect_word(e, kLookThrusterTurnWeight) * max_zero(dot3(alpha, cross3(arm, out_of)));
  VEY_PRECISE float s = demand / effect_word(e, kLookThrusterFullDemand);
  return min(s, 1.0f);
}

// Each ship row's pulse phase: the top 24 bits of a fixed integer hash of the row (lowbias32).
VEY_FN uint thruster_pulse_hash(uint row) {
  uint x = row;
  x = x ^ (x >> 16u);
  x = x * 0x7FEB352Du;
  x = x ^ (x >> 15u);
  x = x * 0x846CA68Bu;
  x = x ^ (x >> 16u);
  return x >> 8u;
}

// Whether a thruster of strength s on ship row `row` is lit at the time, softly at the pulse's
// edges: 1 without pulsing or at a duty of 1, 0 in the off part of the period.
VEY_FN float thruster_gate(float s, uint row, uint tick, float fraction, EffectParams e) {
  float period = effect_word(e, kLookThrusterPulsePeriod);
  if (!(period > 0.0f)) return 1.0f;
  VEY_PRECISE float duty = min(1.0f, max(s, effect_word(e, kLookThrusterShortestPulse) / period));
  if (duty >= 1.0f) return 1.0f;
  VEY_PRECISE float h = float(thruster_pulse_hash(row)) * (1.0f / 16777216.0f);
  VEY_PRECISE float cycles = (float(tick % 65536u) + fraction) * 0.05f / period + h;
  VEY_PRECISE float phase = cycles - floor(cycles);
  if (phase >= duty) return 0.0f;
  float edge = effect_word(e, kLookThrusterPulseEdge);
  if (!(edge > 0.0f)) return 1.0f;
  VEY_PRECISE float gate = effect_smooth(phase * period / edge) * effect_smooth((duty - phase) * period / edge);
  return gate;
}

// A blast at an age: a ball (kind 0) grows and fades over its life, a flash (kind 1) over its
// own; another kind, an age outside the life or a scale of 0 or less draws nothing.
struct BlastShape {
  bool drawn;
  float radius;  // m
  vec3 colour;
};

VEY_FN BlastShape blast_shape(uint kind, float age, EffectParams e) {
  BlastShape b;
  b.drawn = false;
  b.radius = 0.0f;
  b.colour = vec3(0.0f);
  if (kind == 0u) {
    VEY_PRECISE float x = age / effect_word(e, kLookBallLife);
    if (!(x >= 0.0f && x <= 1.0f) || !(effect_word(e, kLookBallScale) > 0.0f)) return b;
    VEY_PRECISE float r = (effect_word(e, kLookBallStartRadius) +
                           effect_word(e, kLookBallGrowth) * pow(x, effect_word(e, kLookBallGrowthExponent))) *
                          effect_word(e, kLookBallScale);
    b.radius = r;
    b.colour = effect_colour(e, kLookBallColour) * effect_word(e, kLookBallBrightness) *
               pow(1.0f - x, effect_word(e, kLookBallFadeExponent));
    b.drawn = true;
  } else if (kind == 1u) {
    VEY_PRECISE float x = age / effect_word(e, kLookFlashLife);
    if (!(x >= 0.0f && x <= 1.0f) || !(effect_word(e, kLookFlashScale) > 0.0f)) return b;
    VEY_PRECISE float r = (effect_word(e, kLookFlashStartRadius) + effect_word(e, kLookFlashGrowth) * x) *
                          effect_word(e, kLookFlashScale);
    b.radius = r;
    b.colour = effect_colour(e, kLookFlashColour) * effect_word(e, kLookFlashBrightness) * (1.0f - x);
    b.drawn = true;
  }
  return b;
}

// How much of a blast's colour a fragment takes at distance rho (m) from the blast's centre
// across the view ray, p the size of a pixel at the centre: a ball glows with a core of the least
// pixels, a flash is a flat disc with a soft edge.
VEY_FN float blast_weight(uint kind, float radius, float rho, float p, EffectParams e) {
  float least = effect_word(e, kLookBlastLeastPixels);
  VEY_PRECISE float big_r = max(radius, least * p);
  if (kind == 0u) {
    VEY_PRECISE float core = clamp(least - rho / p + 0.5f, 0.0f, 1.0f);
    VEY_PRECISE float q = rho / big_r;
    VEY_PRECISE float glow = pow(max_zero(1.0f - q * q), effect_word(e, kLookBallGlowExponent));
    return max(core, glow);
  }
  return clamp((big_r - rho) / p + 0.5f, 0.0f, 1.0f);
}

// Half the side of a camera-facing square at distance d that covers the silhouette of a sphere of
// radius a; the eye inside the sphere (d ≤ a) needs the whole viewport instead (negative).
VEY_FN float shield_half_size(float a, float d) {
  if (!(d > a)) return -1.0f;
  VEY_PRECISE float h = a * d / sqrt(d * d - a * a);
  return h;
}

// A shield hit's light at one surface point: u the point on the unit sphere of the ellipsoid's
// own space, hit the unit hit direction there, facing |n · v| of the world normal and the ray,
// age in seconds. Nothing outside the hit's life.
VEY_FN vec3 shield_light(vec3 u, vec3 hit, float facing, float age, EffectParams e) {
  VEY_PRECISE float x = age / effect_word(e, kLookShieldLife);
  if (!(x >= 0.0f && x <= 1.0f)) return vec3(0.0f);
  VEY_PRECISE float a = 1.0f - effect_smooth(x);
  VEY_PRECISE float theta = acos(clamp(dot3(u, hit), -1.0f, 1.0f));
  VEY_PRECISE float ring_radius =
      effect_word(e, kLookShieldRingRadius) * (1.0f - pow(1.0f - x, effect_word(e, kLookShieldRingGrowth)));
  float width = effect_word(e, kLookShieldRingWidth);
  VEY_PRECISE float rim = effect_word(e, kLookShieldRimStrength) * (1.0f + effect_word(e, kLookShieldRimBoost) * a) *
                          (pow(max_zero(1.0f - facing), effect_word(e, kLookShieldRimExponent)) +
                           effect_word(e, kLookShieldRimFloor));
  VEY_PRECISE float across = (theta - ring_radius) / width;
  VEY_PRECISE float ring = effect_word(e, kLookShieldRingStrength) * exp(-(across * across));
  VEY_PRECISE float fill = effect_word(e, kLookShieldFill) * effect_smooth((ring_radius - theta) / width);
  VEY_PRECISE float spot_across = theta / effect_word(e, kLookShieldSpotWidth);
  VEY_PRECISE float spot = effect_word(e, kLookShieldSpotStrength) * exp(-(spot_across * spot_across)) *
                           max_zero(1.0f - age / effect_word(e, kLookShieldSpotLife));
  VEY_PRECISE vec3 c = effect_colour(e, kLookShieldColour) * (a * (((rim + ring) + fill) + spot));
  return c;
}

VEY_END

#endif
