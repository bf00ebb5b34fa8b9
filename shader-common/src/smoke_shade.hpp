// The lighting of smoke puffs and their 48-byte shades, shared by `expand::shade_keys`, the sprite
// fragment stages and the CPU tests.
//
//   SmokeLightSums sums = no_smoke_light();
//   add_light(sums, puff, lit, light, weight)          one light's share, as many times as lights
//   SmokeLit lit = resolve_light(sums, e, w)           two colours and the dominant direction
//   SmokeShade shade = pack_shade(f, puff, frames, lit, sky_sun)
//
// Shade words: 0–2 centre (m from the eye), 3 padded size (negative: thin), 4 screen-plane axis
// (octahedral pair, two unorm16, first low), 5 stretch ratio (half float) | age ÷ 8 s (unorm16)
// << 16, 6 density, 7 frame word (first frame 0–3, second 4–7, mirror 8, lighting blend 9–19,
// small-puff weight 21–31), 8 rotation (cos, sin as snorm16), 9 colour A and 10 colour B
// (RGB9E5), 11 frame blend (unorm16) | light direction (octahedral pair, two unorm8) << 16.
#ifndef VEY_SHADER_COMMON_SMOKE_SHADE
#define VEY_SHADER_COMMON_SMOKE_SHADE

#include "shader-common/src/smoke.hpp"

VEY_BEGIN

struct SmokeLightSums {
  vec3 direct;
  vec3 direction;
  vec3 ambient;
  vec3 wrapped;
};

// A light as the light lists and the tiles hold it.
struct SmokeLight {
  vec3 start;
  vec3 end;
  float range;
  vec3 colour;
};

struct SmokeLit {
  vec3 a;
  vec3 b;
  vec3 direction;  // zero: none
};

struct SmokeShade {
  uint words[12];
};

// What the frame table says of a puff's frames.
struct SmokeFrames {
  uint count;           // the flipbook's runs
  vec4 entries[8];      // run: first frame, frame count
  vec4 cells[16];       // per frame: cell statistics (x, y), cell size in pixels (w)
};

VEY_FN float smoke_luminance(vec3 c) {
  VEY_PRECISE float l = 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z;
  return l;
}

VEY_FN SmokeLightSums no_smoke_light() {
  SmokeLightSums s;
  s.direct = vec3(0.0f, 0.0f, 0.0f);
  s.direction = vec3(0.0f, 0.0f, 0.0f);
  s.ambient = vec3(0.0f, 0.0f, 0.0f);
  s.wrapped = vec3(0.0f, 0.0f, 0.0f);
  return s;
}

// The point of segment a–b nearest to p.
VEY_FN vec3 nearest_on_segment(vec3 a, vec3 b, vec3 p) {
  vec3 ab = b - a;
  float l2 = length_squared(ab);
  if (!(l2 > 0.0f)) return a;
  float t = clamp(dot3(p - a, ab) / l2, 0.0f, 1.0f);
  return a + ab * t;
}

// One light's share for a puff at p of padded size s seen along e (unit, towards the eye).
// `softening` is the light parameters' attenuation term; w19 the wrap, w31 the phase anisotropy.
VEY_FN void add_light(VEY_INOUT(SmokeLightSums) sums, vec3 p, float s, vec3 e, SmokeLight light, float weight,
                      float softening, float w19, float w31) {
  vec3 x = nearest_on_segment(light.start, light.end, p);
  float d = length3(x - p);
  vec3 l = d > 0.0f ? (x - p) / d : e;
  float att = 0.0f;
  if (d < light.range) {
    float q = d / light.range;
    float q4 = q * q * q * q;
    att = (1.0f - q4) * (1.0f - q4) / (d * d + softening);
    if (!(att > 0.0f) || isinf(att)) att = 0.0f;
  }
  float phase = 1.0f;
  if (w31 > 0.0f) {
    float g = min(w31, 0.9f);
    float c = clamp(-dot3(l, e), -1.0f, 1.0f);
    phase = (1.0f - g * g) / pow(1.0f + g * g - 2.0f * g * c, 1.5f);
  }
  vec3 lit = light.colour * (att * phase * weight);
  float inside = s > 0.0f ? smooth01(d / s) : 1.0f;
  vec3 lit_in = lit * inside;
  float hw = w19 > 1.0f ? w19 / (1.0f + w19) : (1.0f + w19) / 4.0f;
  sums.direct = sums.direct + lit_in;
  sums.direction = sums.direction + l * smoke_luminance(lit_in);
  sums.ambient = sums.ambient + (lit - lit_in) * hw;
  sums.wrapped = sums.wrapped + lit_in * max((dot3(l, e) + w19) / (1.0f + w19), 0.0f);
}

VEY_FN SmokeLit resolve_light(SmokeLightSums sums, vec3 e, float w19, float w10) {
  SmokeLit out_lit;
  out_lit.direction = unit_or_zero(sums.direction);
  float wrap_d = max((dot3(out_lit.direction, e) + w19) / (1.0f + w19), 0.0f);
  float ld = smoke_luminance(sums.direct);
  float q = ld > 0.0f ? smoke_luminance(sums.wrapped) / ld : 0.0f;
  float mq = max(q, wrap_d);
  if (mq > 0.0f) {
    out_lit.a = sums.wrapped / mq;
    out_lit.b = sums.ambient + sums.wrapped * (1.0f - wrap_d / mq);
  } else {
    out_lit.a = sums.direct;
    out_lit.b = sums.ambient;
  }
  float k = w10 / 3.1415927f;
  out_lit.a = out_lit.a * k;
  out_lit.b = out_lit.b * k;
  return out_lit;
}

// The sky's ambient light on smoke: the band-0 term of its harmonics, scaled.
VEY_FN vec3 smoke_sky(vec3 band0, float sky_scale, float w8) {
  return vec3(max(band0.x * 0.2820948f, 0.0f), max(band0.y * 0.2820948f, 0.0f), max(band0.z * 0.2820948f, 0.0f)) *
         (sky_scale * w8);
}

// The sun's light on smoke facing n (wrapped by w19).
VEY_FN vec3 smoke_sun(vec3 colour, vec3 direction, float angular_radius, vec3 n, float w9, float w19) {
  float sr = sin(angular_radius);
  float wrap = max((dot3(n, direction) + w19) / (1.0f + w19), 0.0f);
  VEY_PRECISE vec3 sun = colour * (3.1415927f * sr * sr / 3.1415927f * w9 * wrap);
  return sun;
}

// σ of the small-puff blend at pixel diameter d (words 15 and 16).
VEY_FN float small_blend(float d, float w15, float w16) {
  if (w16 > w15) return smooth01((d - w15) / (w16 - w15));
  return d > w15 ? 1.0f : 0.0f;
}

// A puff's radius padded by half its target pixel.
VEY_FN float padded_size(SmokePuff puff) {
  if (!(puff.pixel > 0.0f)) return puff.radius;
  VEY_PRECISE float s = sqrt(puff.radius * puff.radius + (0.5f * puff.pixel) * (0.5f * puff.pixel));
  return s;
}

VEY_FN uint round_u(float x) { return uint(floor(x + 0.5f)); }

// The puff's shade, lit by `lit` (from the own light and the tiles) and `sky_sun` (the sky's
// ambient plus the sun facing the eye).
VEY_FN SmokeShade pack_shade(SmokeFrame f, SmokePuff puff, SmokeFrames frames, SmokeLit lit, vec3 sky_sun) {
  SmokeShade shade;
  for (int i = 0; i < 12; ++i) shade.words[i] = 0u;
  float m = metres_per_pixel(f, length3(puff.centre));
  vec3 e = unit_or_zero(-puff.centre);
  float s = padded_size(puff);

  // Frames: a run picked by the puff, played over its life with a little jitter.
  uint runs = uint(clamp(int(frames.count), 1, 8));
  uint run = smoke_hash(puff.word, 3004911854u, 1013904223u) % runs;
  vec4 entry = frames.entries[run];
  int first = max(int(entry.x), 0);
  int count = max(int(entry.y), 1);
  float progress = f.w[0] > 0.0f ? puff.age / f.w[0] : 0.0f;
  float jitter = count > 1 ? hash_unit(smoke_hash(puff.word, 1228061737u, 1013904223u)) - 0.5f : 0.0f;
  float pos = clamp(progress * float(count - 1) + jitter, 0.0f, float(count - 1));
  int at = int(floor(pos));
  uint frame_a = uint(first + at);
  uint frame_b = uint(first + min(at + 1, count - 1));
  float frame_blend = pos - floor(pos);

  // The axis in the screen plane, and how much of the stretch shows.
  vec3 across = puff.axis - e * dot3(puff.axis, e);
  float across_length = length3(across);
  vec3 axis;
  if (across_length > 0.0001f) {
    axis = across / across_length;
  } else {
    vec3 up = e.y * e.y >= 0.9f ? vec3(1.0f, 0.0f, 0.0f) : vec3(0.0f, 1.0f, 0.0f);
    axis = unit_or_zero(up - e * dot3(up, e));
  }
  float ratio = s > 0.0f ? puff.stretch * across_length / s : 0.0f;

  float diameter = 2.0f * s / m;
  float u = f.w[18] * (1.0f - small_blend(diameter, f.w[15], f.w[16]));
  uint small = u >= 1.0f ? 2047u : min(round_u(clamp(u, 0.0f, 1.0f) * 2047.0f), 2046u);
  float t = 1.0f;
  if (f.w[29] > 0.0f) t = smooth01((diameter - 0.8333f * f.w[29]) / (f.w[29] - 0.8333f * f.w[29]));
  uint blend = t >= 1.0f ? 2047u : (t <= 0.0f ? 0u : uint(clamp(int(round_u(t * 2047.0f)), 1, 2046)));

  uint rotation = smoke_hash(puff.word, 982086376u, 1013904223u);
  float angle = float(rotation >> 8u) * 3.7450704e-07f;
  uint mirror = smoke_hash(puff.word, 1876788049u, 1013904223u) & 1u;

  vec4 cell = frames.cells[min(frame_a, 15u)];
  float k = s / max(cell.x, 0.001f);
  float area = k * k * cell.y * (s > 0.0f ? 1.0f + ratio : 1.0f);
  float density = area > 0.0f && puff.amount > 0.0f ? puff.amount / area : 0.0f;

  vec3 colour_a = vec3(0.0f, 0.0f, 0.0f);
  vec3 colour_b = vec3(0.0f, 0.0f, 0.0f);
  uint direction = 0u;
  if (blend != 2047u) {
    if (small == 2047u && blend == 0u) {
      float facing = max((dot3(lit.direction, e) + f.w[19]) / (1.0f + f.w[19]), 0.0f);
      colour_a = soft_clip(lit.a * facing + lit.b);
      colour_b = sky_sun;
    } else {
      colour_a = lit.a;
      colour_b = lit.b;
      if (!is_zero3(lit.direction)) {
        vec2 pair = octahedral_pair(lit.direction);
        direction = unorm8(pair.x) | (unorm8(pair.y) << 8u);
      }
    }
  }

  vec2 axis_pair = octahedral_pair(axis);
  shade.words[0] = floatBitsToUint(puff.centre.x);
  shade.words[1] = floatBitsToUint(puff.centre.y);
  shade.words[2] = floatBitsToUint(puff.centre.z);
  shade.words[3] = floatBitsToUint(puff.wide ? s : -s);
  shade.words[4] = unorm16(axis_pair.x) | (unorm16(axis_pair.y) << 16u);
  shade.words[5] = half_bits(ratio) | (unorm16(puff.age / 8.0f) << 16u);
  shade.words[6] = floatBitsToUint(density);
  shade.words[7] = (frame_a & 15u) | ((frame_b & 15u) << 4u) | (mirror << 8u) | (blend << 9u) | (small << 21u);
  shade.words[8] = snorm16(cos(angle)) | (snorm16(sin(angle)) << 16u);
  shade.words[9] = rgb9e5(colour_a);
  shade.words[10] = rgb9e5(colour_b);
  shade.words[11] = unorm16(frame_blend) | (direction << 16u);
  return shade;
}

VEY_END

#endif
