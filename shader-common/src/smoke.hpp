// The smoke puffs' shared maths: the expansion kernels, the shading kernel and the CPU tests run
// this one text.
//
//   smoke_hash(a, y, k) / hash_unit(h)     the smoke hash and its unit value in [0, 1)
//   smooth01(x)                            x²(3 − 2x) over x clamped to [0, 1]
//   octahedral_pair / octahedral_unit      a sprite word's direction ↔ a pair in [0, 1]²
//   rgb9e5(c), half_bits(x), soft_clip(c)  the packings and the colour clip of the shades
//   lane_active / lane_joints / smoke_lane one joint segment of a trail ring: its run of steps
//   run_step / smoke_puff                  the puff of one step of a lane, if it is kept
//
// A puff is never stored: a key holds only its lane (ring × 32 + segment) and its step, and every
// kernel that needs the puff rebuilds it from the ring with these functions.
//
// The puffs read the trail pool's own records, `TrailRing` and `TrailJoint`
// (shader-common/src/trail_records.hpp).
//
// Stored joint k (0 the oldest) of ring r is joint row 32r + (head + k) mod 32.
#ifndef VEY_SHADER_COMMON_SMOKE
#define VEY_SHADER_COMMON_SMOKE

#include "shader-common/src/trail_records.hpp"

VEY_BEGIN

// What the puff model reads of a view and of the frame's scaled smoke block.
struct SmokeFrame {
  vec3 row1;      // the first three entries of the clip matrix's second row
  float height;   // the viewport's height, pixels
  int origin_x;   // the view's grid position
  int origin_y;
  int origin_z;
  uint tick;      // the view's render time
  float fraction;
  float spacing;  // puff spacing, pixels
  float limit;    // thin limit, pixels
  vec4 planes[5];  // the cull frustum, inward normals
  float w[32];     // the scaled smoke block (words 27, 28 and 30 are u32 bit patterns)
};

// One lane's segment and run.
struct SmokeLane {
  bool places;  // false: the lane has no puff
  vec3 a;       // the drifted ends A', B' and the trail's end C', m from the eye
  vec3 b;
  vec3 c;
  float a_time;
  float b_time;
  float a_thrust;
  float b_thrust;
  float a_speed;
  float b_speed;
  vec3 axis;
  float step_length;   // ℓ, m a fine step
  float level_length;  // ℓs
  float fine_step;     // Δt, s
  float phase;         // φ
  float now;           // s since the ring's base tick
  int first_step;      // g
  int steps;           // n
  float end_radius;    // r_e
  float end_band;      // b_e
  float shrink;        // r_s
  uint run_first;
  uint run_stride;
  uint run_count;
  bool reversed;
  uint seed;
};

// A kept puff.
struct SmokePuff {
  vec3 centre;  // m from the eye
  float radius;
  vec3 axis;
  float stretch;
  float amount;
  float age;
  uint word;
  bool wide;
  float pixel;  // metres of the target pixel: 2 m(|P|) wide, m(|P|) thin
};

VEY_FN uint smoke_hash(uint a, uint y, uint k) {
  uint x = a * 1664525u + 1013904223u;
  uint p = x + y * k;
  uint q = y + k * p;
  uint r = k + p * q;
  return (p ^ (p >> 16u)) + (q ^ (q >> 16u)) * (r ^ (r >> 16u));
}
VEY_FN float hash_unit(uint h) {
  VEY_PRECISE float u = float(h >> 8u) * 5.9604645e-08f;
  return u;
}

VEY_FN float smooth01(float x) {
  float t = clamp(x, 0.0f, 1.0f);
  VEY_PRECISE float s = t * t * (3.0f - 2.0f * t);
  return s;
}

// The sprite words pack directions with the trails' octahedral pair but have no "none": a zero
// direction packs as straight up, (0.5, 0.5), and the pair (0, 0) unpacks as straight down.
VEY_FN vec2 octahedral_pair(vec3 d) {
  vec2 p = trail_octahedral(d);
  if (p.x == 0.0f && p.y == 0.0f) return vec2(0.5f, 0.5f);
  return p;
}

VEY_FN vec3 octahedral_unit(vec2 p) {
  if (p.x == 0.0f && p.y == 0.0f) return vec3(-0.0f, -1.0f, -0.0f);
  return trail_direction(p.x, p.y);
}

// The shared-exponent form of a colour: 9-bit mantissas (red lowest), 5-bit exponent, value =
// mantissa × 2^(exponent − 24); channels clamped to [0, 65408] first (NaN to 0).
VEY_FN uint rgb9e5(vec3 c) {
  float r = clamp(max_zero(c.x), 0.0f, 65408.0f);
  float g = clamp(max_zero(c.y), 0.0f, 65408.0f);
  float b = clamp(max_zero(c.z), 0.0f, 65408.0f);
  float m = max(r, max(g, b));
  // The exponent of the largest channel, from its bits: exact where log2 is not.
  int e = m > 0.0f ? max(-16, int((floatBitsToUint(m) >> 23u) & 0xFFu) - 127) + 16 : 0;
  float scale = exp2(float(e - 24));
  if (int(floor(m / scale + 0.5f)) == 512) {
    e = e + 1;
    scale = scale * 2.0f;
  }
  uint rm = uint(floor(r / scale + 0.5f));
  uint gm = uint(floor(g / scale + 0.5f));
  uint bm = uint(floor(b / scale + 0.5f));
  return rm | (gm << 9u) | (bm << 18u) | (uint(e) << 27u);
}
VEY_FN vec3 rgb9e5_colour(uint v) {
  float scale = exp2(float(int(v >> 27u)) - 24.0f);
  return vec3(float(v & 511u) * scale, float((v >> 9u) & 511u) * scale, float((v >> 18u) & 511u) * scale);
}

// The half-precision bits of x, rounded to nearest even, at most 65504; 0 when x is not positive.
VEY_FN uint half_bits(float x) {
  if (!(x > 0.0f)) return 0u;
  float v = min(x, 65504.0f);
  uint bits = floatBitsToUint(v);
  int e = int((bits >> 23u) & 0xFFu) - 127;
  uint mant = bits & 0x7FFFFFu;
  if (e < -24) return 0u;
  if (e < -14) {
    // Subnormal: the value in units of 2^-24, rounded to even.
    float units = v * 16777216.0f;
    return uint(roundEven(units));
  }
  uint h = (uint(e + 15) << 10u) | (mant >> 13u);
  uint rest = mant & 0x1FFFu;
  if (rest > 0x1000u || (rest == 0x1000u && (h & 1u) != 0u)) h = h + 1u;
  return min(h, 0x7BFFu);
}
VEY_FN float half_value(uint h) {
  uint e = (h >> 10u) & 31u;
  float m = float(h & 1023u);
  if (e == 0u) return m * 5.9604645e-08f;
  return (1.0f + m / 1024.0f) * exp2(float(int(e) - 15));
}

// x in [0, 1] as a 16-bit unsigned-normalised value (clamped), and [−1, 1] as a signed one.
VEY_FN uint unorm16(float x) { return uint(roundEven(clamp(max_zero(x), 0.0f, 1.0f) * 65535.0f)); }
VEY_FN uint snorm16(float x) {
  float c = isnan(x) ? 0.0f : clamp(x, -1.0f, 1.0f);
  return uint(int(roundEven(c * 32767.0f))) & 0xFFFFu;
}
VEY_FN uint unorm8(float x) { return uint(roundEven(clamp(max_zero(x), 0.0f, 1.0f) * 255.0f)); }

// A colour whose largest channel M passes 0.5 is pulled in: 0.5 + (M − 0.5) / (1 + 2(M − 0.5)).
VEY_FN vec3 soft_clip(vec3 c) {
  float m = max(c.x, max(c.y, c.z));
  if (!(m > 0.5f)) return c;
  VEY_PRECISE float k = (0.5f + (m - 0.5f) / (1.0f + 2.0f * (m - 0.5f))) / m;
  return c * k;
}

// Metres per pixel at distance d from the eye.
VEY_FN float metres_per_pixel(SmokeFrame f, float d) {
  VEY_PRECISE float m = 1.0f / (0.5f * f.height * length3(f.row1) / max(d, 0.001f));
  return m;
}

VEY_FN float ring_now(SmokeFrame f, TrailRing r) {
  VEY_PRECISE float now = (float(int(f.tick - r.base_tick)) + f.fraction) * 0.05f;
  return now;
}

// A joint's point relative to the eye, drifted back along its travel by w3 × its age.
VEY_FN vec3 drifted_point(SmokeFrame f, TrailRing r, TrailJoint j, float now) {
  VEY_PRECISE vec3 o = vec3(float(wrapping_sub(r.origin.x, f.origin_x)), float(wrapping_sub(r.origin.y, f.origin_y)),
                            float(wrapping_sub(r.origin.z, f.origin_z))) /
                       128.0f;
  VEY_PRECISE vec3 p = o + vec3_of(j.position);
  float age = now - j.time;
  vec3 d = trail_direction(j.direction_a, j.direction_b);
  if (f.w[3] > 0.0f && age > 0.0f && !is_zero3(d)) {
    VEY_PRECISE vec3 q = p - d * (f.w[3] * age);
    return q;
  }
  return p;
}

// Whether lane k of the ring has a segment: in use, joints stored, and k below the last stored
// joint (or up to the head while the ring emits).
VEY_FN bool lane_active(TrailRing r, uint k) {
  uint c = min(r.count, 32u);
  if ((r.flags & kTrailInUse) == 0u || c == 0u) return false;
  uint segments = c - 1u + ((r.flags & kTrailLiveHead) != 0u ? 1u : 0u);
  return k < segments;
}

// The joint rows of lane k's A, B and C; a row of 0xFFFFFFFF means the ring's head joint.
VEY_FN void lane_joints(TrailRing r, uint ring, uint k, VEY_OUT(uint) a, VEY_OUT(uint) b, VEY_OUT(uint) c) {
  uint stored = min(r.count, 32u);
  a = ring * 32u + (r.head + k) % 32u;
  b = k + 1u < stored ? ring * 32u + (r.head + k + 1u) % 32u : 0xFFFFFFFFu;
  c = (r.flags & kTrailLiveHead) != 0u || stored == 0u ? 0xFFFFFFFFu : ring * 32u + (r.head + stored - 1u) % 32u;
}

VEY_FN int saturating_floor(float x) { return saturating_i32(floor(x)); }

VEY_FN float lane_reach(SmokeLane l, SmokeFrame f) { return l.step_length * (1.0f + 0.5f * abs(f.w[12])); }

VEY_FN float largest_radius(SmokeFrame f) {
  float grown = f.w[0] > 0.0f && f.w[1] > 0.0f ? 3.0f + 2.25f * f.w[1] * f.w[0] : 3.0f;
  VEY_PRECISE float s = grown * max(f.w[17], 0.0f) * (1.0f + max(-f.w[14], 0.0f));
  return s;
}

// Steps 1 to 8: the lane's ends, fine step, step range, end terms, cull and run.
VEY_FN SmokeLane smoke_lane(SmokeFrame f, TrailRing r, TrailJoint ja, TrailJoint jb, TrailJoint jc) {
  SmokeLane l;
  l.places = false;
  l.seed = r.seed;
  l.run_first = 0u;
  l.run_stride = 1u;
  l.run_count = 0u;
  l.reversed = false;
  l.steps = 0;
  l.first_step = 0;
  l.now = ring_now(f, r);
  l.a = drifted_point(f, r, ja, l.now);
  l.b = drifted_point(f, r, jb, l.now);
  l.c = drifted_point(f, r, jc, l.now);
  l.a_time = ja.time;
  l.b_time = jb.time;
  l.a_thrust = ja.thrust;
  l.b_thrust = jb.thrust;
  l.a_speed = ja.speed;
  l.b_speed = jb.speed;
  l.axis = vec3(0.0f, 0.0f, 1.0f);
  l.step_length = 0.0f;
  l.level_length = 0.0f;
  l.end_radius = 0.0f;
  l.end_band = 0.0f;
  l.shrink = 0.0f;

  float base = f.w[11] / max(f.w[20], 1.0f);
  float u = hash_unit(smoke_hash(r.seed, 1925192192u, 1013904223u));
  VEY_PRECISE float dt = base * (1.0f + f.w[13] * (u - 0.5f));
  if (!(dt > 0.0f)) dt = base;
  l.fine_step = dt;
  l.phase = hash_unit(smoke_hash(r.seed, 260742850u, 1013904223u));
  if (!(jb.time > ja.time) || !(dt > 0.0f) || !(f.w[0] > 0.0f) || !(l.now - jb.time < f.w[0])) return l;

  VEY_PRECISE vec3 ab = l.b - l.a;
  float d = length3(ab);
  vec3 bd = trail_direction(jb.direction_a, jb.direction_b);
  if (d > 0.0001f) {
    l.axis = ab / d;
  } else if (!is_zero3(bd)) {
    l.axis = -bd;
  } else if (!is_zero3(l.a)) {
    l.axis = unit_or_zero(l.a);
  }
  VEY_PRECISE float step_length = d * dt / (jb.time - ja.time);
  l.step_length = step_length;
  l.level_length = max(step_length, 5.0f * dt);
  float ga = floor(ja.time / dt + l.phase + 0.5f);
  float gb = floor(jb.time / dt + l.phase + 0.5f);
  l.first_step = saturating_i32(ga);
  l.steps = saturating_i32(gb - ga);

  // End terms: the taper after the trail stops, the end sphere and the shrink near the end.
  float taper = 1.0f;
  if ((r.flags & kTrailLiveHead) == 0u) {
    float since = l.now - jc.time;
    if (since > 0.0f) taper = f.w[24] > 0.0f ? 1.0f - smooth01(since / f.w[24]) : 0.0f;
  }
  l.end_radius = taper * max(f.w[21], 0.0f);
  l.end_band = max(min(l.end_radius, 1.0f), f.w[23] * l.end_radius);
  l.shrink = taper * max(f.w[22], 0.0f);
  float reach = lane_reach(l, f);
  if (l.end_radius > 0.0f &&
      (max(length3(l.a - l.c), length3(l.b - l.c)) + reach) * 1.0001f + 0.001f < l.end_radius) {
    l.steps = 0;
  }

  // Cull against the frustum with a sphere that holds every puff the lane may place.
  VEY_PRECISE vec3 mid = (l.a + l.b) * 0.5f;
  float r0 = d / 2.0f + reach;
  float s_max = largest_radius(f);
  float m0 = metres_per_pixel(f, length3(mid) + r0);
  float q = max(f.spacing * m0, max(2.0f * s_max, 0.5f * step_length));
  float big = s_max + m0 + q;
  float small = s_max + m0;
  float sphere = r0 + 1.3f * sqrt(big * big + small * small);
  for (int i = 0; i < 5; ++i) {
    vec4 p = f.planes[i];
    if (dot3(vec3(p.x, p.y, p.z), mid) + p.w < -sphere) return l;
  }

  // The run: every 2^L-th step, L from the segment's nearest point to the eye.
  vec3 nearest = l.a;
  float d2 = d * d;
  if (d2 > 0.0f) {
    float t = clamp(-dot3(l.a, ab) / d2, 0.0f, 1.0f);
    nearest = l.a + ab * t;
  }
  float x = log2(max(f.spacing, 0.0f) * metres_per_pixel(f, length3(nearest)) / l.level_length);
  uint level = 10u;
  if (!isnan(x)) level = x > 0.0f ? uint(min(floor(x), 10.0f)) : 0u;
  uint stride = 1u << level;
  uint first = (stride - (uint(l.first_step) & (stride - 1u))) & (stride - 1u);
  l.run_first = first;
  l.run_stride = stride;
  if (l.steps > 0 && first < uint(l.steps)) {
    l.run_count = min((uint(l.steps) - 1u - first) / stride + 1u, 256u);
    l.reversed = length_squared(l.b) > length_squared(l.a);
  }
  l.places = l.run_count > 0u;
  return l;
}

// Run member i's step.
VEY_FN uint run_step(SmokeLane l, uint i) {
  uint k = l.reversed ? l.run_count - 1u - i : i;
  return l.run_first + l.run_stride * k;
}

VEY_FN float padded(float x, float m) {
  if (!(x > 0.0f)) return 0.0f;
  if (!(m > 0.0f)) return x;
  VEY_PRECISE float p = sqrt(x * x + (0.5f * m) * (0.5f * m));
  return p;
}

VEY_FN float end_integral(float x) {
  if (x <= 0.0f) return 0.0f;
  if (x < 1.0f) return x * x * x * (1.0f - x / 2.0f);
  return x - 0.5f;
}

// Steps 9 to 19: the puff of step s of the lane; false when it is not kept.
VEY_FN bool smoke_puff(SmokeFrame f, SmokeLane l, uint s, VEY_OUT(SmokePuff) puff) {
  puff.centre = vec3(0.0f, 0.0f, 0.0f);
  puff.radius = 0.0f;
  puff.axis = l.axis;
  puff.stretch = 0.0f;
  puff.amount = 0.0f;
  puff.age = 0.0f;
  puff.word = 0u;
  puff.wide = false;
  puff.pixel = 0.0f;
  if (l.steps <= 0 || s >= uint(l.steps)) return false;
  int gs = wrapping_add(l.first_step, int(s));
  uint y = l.seed * 1664525u + 1013904223u;
  float ut = hash_unit(smoke_hash(uint(gs), y, 3801556156u));
  VEY_PRECISE float tp = (float(gs) - l.phase + (ut - 0.5f) * f.w[12]) * l.fine_step;
  float age = l.now - tp;
  if (!(age >= 0.0f) || !(age < f.w[0])) return false;

  VEY_PRECISE float fr = (tp - l.a_time) / (l.b_time - l.a_time);
  VEY_PRECISE vec3 centre = l.a + (l.b - l.a) * fr;
  float fc = clamp(fr, 0.0f, 1.0f);
  float thrust = l.a_thrust + (l.b_thrust - l.a_thrust) * fc;
  float speed = l.a_speed + (l.b_speed - l.a_speed) * fc;
  float rho = length3(centre - l.c);
  if (l.end_radius > 0.0f && rho <= l.end_radius) return false;

  float us = hash_unit(smoke_hash(uint(gs), y, 3249710442u));
  float grown = age > 0.0f && f.w[1] > 0.0f ? 3.0f + 2.25f * f.w[1] * age : 3.0f;
  VEY_PRECISE float radius = grown * (1.0f - f.w[14] * us) * f.w[17];
  float m = metres_per_pixel(f, length3(centre));
  float diameter = 2.0f * radius / m;

  // The level weight: odd multiples of 2^L hand their weight to the even ones as the level's
  // fraction grows, so distant puffs thin out without popping.
  float sigma = f.w[16] > f.w[15] ? smooth01((diameter - f.w[15]) / (f.w[16] - f.w[15]))
                                  : (diameter > f.w[15] ? 1.0f : 0.0f);
  float e = max(f.spacing, diameter * (1.0f - sigma));
  float lv = 0.0f;
  if (m > 0.0f && l.level_length > 0.0f) {
    lv = log2(e * m / l.level_length);
    if (isnan(lv) || lv >= 10.0f) {
      lv = 10.0f;
    } else if (!(lv > 0.0f)) {
      lv = 0.0f;
    }
  }
  float lp = floor(lv);
  float frac = lp >= 10.0f ? 0.0f : lv - lp;
  uint p2 = 1u << uint(lp);
  float weight = 0.0f;
  if ((uint(gs) & (p2 - 1u)) == 0u) {
    weight = (uint(gs) & (2u * p2 - 1u)) == 0u ? float(p2) * (1.0f + frac) : float(p2) * (1.0f - frac);
  }
  if (!(weight > 0.001f)) return false;

  float kept = 1.0f;
  if (l.shrink > 0.0f) {
    float k = clamp((rho - l.end_radius) / l.shrink, 0.0f, 1.0f);
    kept = 1.0f - (1.0f - k) * (1.0f - k);
  }
  VEY_PRECISE float shrunk = radius * kept;
  if (!(shrunk > 0.0f)) return false;

  float density = 0.0f;
  if (thrust > 0.0f && f.w[2] > 0.0f) {
    float factor = pow(1000.0f / max(max_zero(speed) + max_zero(f.w[3]), 50.0f), clamp(f.w[4], 0.0f, 1.0f));
    if (f.w[5] > 0.0f) factor = min(factor, f.w[5]);
    density = 6.781726f * f.w[2] * thrust * factor;
  }
  float e6 = min(f.w[6], 1.0f);
  float fade = age > 0.0f && e6 > 0.0f ? 1.0f - smooth01((age / f.w[0] - (1.0f - e6)) / e6) : 1.0f;

  float ratio = 1.0f;
  float pr = padded(radius, m);
  if (kept < 1.0f && pr > 0.0f) ratio = padded(shrunk, m) / pr;
  float stretch = max(0.5f * (weight * l.step_length - shrunk), 0.0f);
  float shown = m > 0.0f ? 2.0f * shrunk / m : 0.0f;
  bool wide = f.limit <= 0.0f || shown >= f.limit;
  float pixel = wide ? 2.0f * m : m;

  float end = 1.0f;
  if (l.end_radius > 0.0f) {
    float hi = rho - 1.3f * (shrunk + 0.5f * pixel + stretch);
    float lo = hi - weight * l.step_length;
    float re = l.end_radius;
    float be = l.end_band;
    if (hi <= re) {
      end = 0.0f;
    } else if (lo >= re + be) {
      end = 1.0f;
    } else if (hi - lo > 1e-9f) {
      end = be > 0.0f ? be * (end_integral((hi - re) / be) - end_integral((lo - re) / be)) / (hi - lo)
                      : (hi - max(re, lo)) / (hi - lo);
    } else {
      end = be > 0.0f ? smooth01(((lo + hi) / 2.0f - re) / be) : 1.0f;
    }
    end = clamp(end, 0.0f, 1.0f);
  }
  VEY_PRECISE float amount = weight * density * fade * l.level_length * end * ratio * ratio;
  if (!(amount > 0.0f)) return false;

  puff.centre = centre;
  puff.radius = shrunk;
  puff.stretch = stretch;
  puff.amount = amount;
  puff.age = age;
  puff.word = smoke_hash(uint(gs), y, 819904270u);
  puff.wide = wide;
  puff.pixel = pixel;
  return true;
}

// The depth slice of a distance: 1.25 log2(d / 16) in 0..15, slice 0 within 16 m.
VEY_FN uint depth_slice(float d) {
  if (!(d > 16.0f)) return 0u;
  float s = floor(1.25f * log2(d / 16.0f));
  return uint(clamp(s, 0.0f, 15.0f));
}

VEY_END

#endif
