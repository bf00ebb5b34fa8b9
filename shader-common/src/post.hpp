// Exposure, tone mapping and sky maths. Colours are linear with 1.0 = 100 cd/m².
//
//   exposure_from_ev(offset, scale, ev)   the exposure scale, within 0 .. 1e6
//   Gt7::make(peak)                       the GT7 tone curve's parameters for a display peak
//   ictcp(rgb)                            BT.2100 ICtCp with the PQ transfer
//   white_clip(operator, gt7)             the scene value that maps to full white
//   equirect_direction(u, v)              the unit direction of an equirectangular texel
//   sun_radiance(irradiance, radius)      the radiance of the sun's disc
//   sky::sh_project(texels, w, h)         second-order spherical harmonics of the sky image
//   exposure_bin(luminance)               the histogram bin of a luminance (0 for the dark ones)
//   reduce_exposure(bins, params, ...)    the adapted exposure state from a histogram
//   soft_threshold(c, exposure, ...)      a bloom tap above the threshold, with a soft knee
//   prefilter_mix / down_mix / up_mix     the bloom filters over their taps
//   up_pairs / up_pairs_mix               the up filter's nine taps read as four
//   tonemap(c, operator, gt7)             an operator's display colour of a scene colour
//   srgb_encode(c)                        the sRGB transfer
//   tonemap_from_tables(c, operator, gt7), srgb_encode_from_tables(c)
//                                         the same with the transfer curves read from tables
//                                         (tone_tables.hpp), within half a step of 8 bits
#ifndef VEY_SHADER_COMMON_POST
#define VEY_SHADER_COMMON_POST

#ifdef __cplusplus
#include <array>
#include <span>
#endif
#include "shader-common/src/prelude.hpp"
#include "shader-common/src/tone_tables.hpp"

VEY_BEGIN

// The GT7 tone curve's parameters for one peak brightness (eight f32). Above its toe the curve is
// the shoulder shoulder_limit + shoulder_scale × exp(t × shoulder_rate), rising towards its limit
// (the scale and the rate are negative).
struct Gt7 {
  float peak;            // peak / 100 cd/m²
  float peak_intensity;  // I of ictcp(peak, peak, peak)
  float shoulder_limit;
  float shoulder_scale;
  float shoulder_rate;
  float reserved0, reserved1, reserved2;  // no arrays: std140 would stride them apart from C++
#ifdef __cplusplus
  [[nodiscard]] static Gt7 make(float peak_cd_m2);
#endif
};
#ifdef __cplusplus
static_assert(sizeof(Gt7) == 8 * 4);
#endif

const uint kTonemapGt7 = 3u;

VEY_FN float exposure_from_ev(float offset, float scale, float ev) {
  VEY_PRECISE float e = abs(ev) < 1e30f ? ev : 0.0f;
  VEY_PRECISE float x = exp2(e - offset) * scale;
  if (abs(x) < 1e30f) return min(max_zero(x), 1e6f);
  return 1e6f;
}

// The PQ transfer of SMPTE ST 2084 for y = luminance / 10000 cd/m².
VEY_FN float pq(float y) {
  VEY_PRECISE float p = pow(y, 0.1593017578125f);
  VEY_PRECISE float r = pow((0.8359375f + 18.8515625f * p) / (1.0f + 18.6875f * p), 78.84375f);
  return r;
}

// The PQ transfer exactly or from its table (where the program has the table: tone_tables.hpp).
#ifdef VEY_TONE_TABLES
VEY_FN float pq_of(float y, bool tables) { return tables ? pq_from_table(y) : pq(y); }
#else
VEY_FN float pq_of(float y, bool tables) { return pq(y); }
#endif

VEY_FN vec3 ictcp_of(vec3 c, bool tables) {
  VEY_PRECISE float l = (0.41210938f * c.x + 0.52392578f * c.y) + 0.06396484f * c.z;
  VEY_PRECISE float m = (0.16674805f * c.x + 0.72045898f * c.y) + 0.11279297f * c.z;
  VEY_PRECISE float s = (0.02416992f * c.x + 0.07543945f * c.y) + 0.90039063f * c.z;
  VEY_PRECISE float ly = l * 100.0f / 10000.0f;
  VEY_PRECISE float my = m * 100.0f / 10000.0f;
  VEY_PRECISE float sy = s * 100.0f / 10000.0f;
  VEY_PRECISE float lp = pq_of(ly, tables);
  VEY_PRECISE float mp = pq_of(my, tables);
  VEY_PRECISE float sp = pq_of(sy, tables);
  VEY_PRECISE vec3 r = vec3(0.5f * lp + 0.5f * mp, (1.6137695f * lp - 3.3234863f * mp) + 1.7097168f * sp,
                            (4.378174f * lp - 4.2456055f * mp) - 0.13256836f * sp);
  return r;
}

VEY_FN vec3 ictcp(vec3 c) { return ictcp_of(c, false); }

VEY_FN float white_clip(uint op, Gt7 g) {
  VEY_PRECISE float clip;
  if (op == kTonemapGt7) {
    VEY_PRECISE float ratio = (g.peak - g.shoulder_limit) / g.shoulder_scale;
    clip = log(ratio) / g.shoulder_rate / g.peak;
  } else if (op == 0u) {
    clip = (sqrt(0.18226348f) + 0.40837672f) / 0.03252232f;
  } else {
    clip = exp2(4.026069f) / 0.99995226f;
  }
  return clip;
}

// v = 0 is straight up (+y), v = 0.5 the horizon, u = 0.5 looks along −z.
VEY_FN vec3 equirect_direction(float u, float v) {
  VEY_PRECISE float phi = (u - 0.5f) * 6.2831855f;
  VEY_PRECISE float theta = v * 3.1415927f;
  VEY_PRECISE vec3 d = vec3(sin(phi) * sin(theta), cos(theta), -sin(theta) * cos(phi));
  return d;
}

VEY_FN vec3 sun_radiance(vec3 irradiance, float radius) {
  VEY_PRECISE float solid_angle = (3.1415927f * sin(radius)) * sin(radius);
  VEY_PRECISE vec3 r = irradiance / solid_angle;
  return r;
}

// One unsigned small float of a packed sky texel: `mantissa_bits` of mantissa above a 5-bit
// exponent with bias 15.
VEY_FN float unpack_small_float(uint bits, uint mantissa_bits) {
  uint mantissa = bits & ((1u << mantissa_bits) - 1u);
  uint exponent = (bits >> mantissa_bits) & 31u;
  VEY_PRECISE float m = float(mantissa) / float(1u << mantissa_bits);
  VEY_PRECISE float value = m * 0.00006103515625f;  // 2^−14, for the subnormals
  if (exponent == 31u) value = mantissa == 0u ? uintBitsToFloat(0x7F800000u) : uintBitsToFloat(0x7FC00000u);
  if (exponent != 0u && exponent != 31u) value = exp2(float(int(exponent) - 15)) * (1.0f + m);
  return value;
}

// Red in bits 0–10 and green in 11–21 (6-bit mantissas), blue in 22–31 (5-bit mantissa).
VEY_FN vec3 unpack_sky_texel(uint t) {
  return vec3(unpack_small_float(t & 0x7FFu, 6u), unpack_small_float((t >> 11u) & 0x7FFu, 6u),
              unpack_small_float(t >> 22u, 5u));
}


// ---- Post-processing records (uniform blocks: every member a 32-bit scalar, so std140 and C++
// agree; a struct member is 16-byte aligned, which these sizes keep).

// Maps a pixel or invocation position p to texture coordinates:
// clamp(origin + (p − offset) × step, low, high) × texel.
struct SampleWindow {
  float origin_x, origin_y;
  float step_x, step_y;
  float offset_x, offset_y;
  float low_x, low_y;
  float high_x, high_y;
  float texel_x, texel_y;
};

struct ExposureParams {
  SampleWindow scene;
  SampleWindow glare;
  uint histogram_width;
  uint histogram_height;
  float ev_floor;
  float ev_ceiling;
  float adapt_up;
  float adapt_down;
  float low_percentile;
  float high_percentile;
  float exposure_scale;
  float exposure_bias;
  float frame_time;
  float glare_weight;
  float glare_strength;
  float mean_blend;
  float mean_offset;
  float mean_ev_cap;
  float sun_luminance;
  float reserved0, reserved1, reserved2;  // no arrays: std140 would stride them apart from C++
};

struct TonemapParams {
  SampleWindow scene;
  SampleWindow bloom;
  Gt7 gt7;
  float bloom_strength;
  uint tonemap;
  uint encode_srgb;
  uint reserved;
};

struct BloomParams {
  SampleWindow source;
  float threshold;
  float knee;
  float clamp_;
  uint reserved;
};

struct ExposureState {
  float ev;
  float exposure;
};

#ifdef __cplusplus
static_assert(sizeof(SampleWindow) == 48);
static_assert(sizeof(ExposureParams) == 176);
static_assert(sizeof(TonemapParams) == 144);
static_assert(sizeof(BloomParams) == 64);
static_assert(sizeof(ExposureState) == 8);
#endif

const uint kExposureBins = 256u;
const float kBinEvLow = -8.0f;
const float kBinEvStep = 0.09411765f;  // 24 EV over 255 bins

// "Finite" for the tuning values: strictly within ±1e30, so NaN and infinities both fail.
VEY_FN bool is_finite(float x) { return x > -1e30f && x < 1e30f; }
VEY_FN float finite_or_zero(float x) { return is_finite(x) ? x : 0.0f; }
VEY_FN float positive_or_zero(float x) { return is_finite(x) && x > 0.0f ? x : 0.0f; }
VEY_FN float unit_clamped(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// Rec. 709 luminance.
VEY_FN float luminance(vec3 c) {
  VEY_PRECISE float l = (0.2126f * c.x + 0.7152f * c.y) + 0.0722f * c.z;
  return l;
}

// The texture coordinates of window position p (p in pixels of the window's own frame).
VEY_FN vec2 window_position(SampleWindow w, vec2 p) {
  VEY_PRECISE float x = w.origin_x + (p.x - w.offset_x) * w.step_x;
  VEY_PRECISE float y = w.origin_y + (p.y - w.offset_y) * w.step_y;
  return vec2(x, y);
}
VEY_FN vec2 window_uv(SampleWindow w, vec2 source) {
  VEY_PRECISE float x = clamp(source.x, w.low_x, w.high_x) * w.texel_x;
  VEY_PRECISE float y = clamp(source.y, w.low_y, w.high_y) * w.texel_y;
  return vec2(x, y);
}

// The luminance that the histogram counts: the scene's plus the weighted glare when that is a
// positive number.
VEY_FN float histogram_luminance(vec3 scene, vec3 glare, float glare_strength, float glare_weight) {
  VEY_PRECISE float l = luminance(scene);
  VEY_PRECISE float weight = min(positive_or_zero(glare_weight), 1.0f);
  VEY_PRECISE float g = (luminance(glare) * positive_or_zero(glare_strength)) * weight;
  if (is_finite(g) && g > 0.0f) l = l + g;
  return l;
}

// Bins 1..255 cover EV −8..+16; bin 0 holds everything at most 1/256, NaN included.
VEY_FN uint exposure_bin(float l) {
  if (!(l > 0.00390625f)) return 0u;
  VEY_PRECISE float x = (log2(l) + 8.0f) * 10.625f;
  return 1u + uint(floor(clamp(x, 0.0f, 254.0f)));
}

VEY_FN float bin_ev(uint i) {
  if (i == 0u) return kBinEvLow;
  VEY_PRECISE float ev = kBinEvLow + (float(i) - 0.5f) * kBinEvStep;
  return ev;
}

// The sun's EV: the floor moved by the sun's luminance against the tuned one, clamped between
// −8 and the ceiling.
VEY_FN float sun_ev(float ev_floor, float ev_ceiling, float sun_luminance, vec3 sun_radiance, float sun_radius) {
  VEY_PRECISE float solid = (3.1415927f * sin(sun_radius)) * sin(sun_radius);
  VEY_PRECISE float ratio = luminance(sun_radiance * solid) / sun_luminance;
  VEY_PRECISE float s = ev_floor;
  if (is_finite(ratio) && ratio > 0.0f) s = ev_floor + log2(ratio);
  if (!is_finite(s)) s = kBinEvLow;
  // A ceiling that is not a number would leave the range undefined: it counts as 0.
  VEY_PRECISE float ceiling = finite_or_zero(ev_ceiling);
  return clamp(s, min(kBinEvLow, ceiling), max(kBinEvLow, ceiling));
}

// (percentile EV, mean EV) of bins 1..255; (−8, −8) for an empty histogram.
VEY_FN vec2 histogram_evs(uint bins[256], float low_percentile, float high_percentile, float mean_ev_cap) {
  VEY_PRECISE float cap = is_finite(mean_ev_cap) ? min(mean_ev_cap, 16.0f) : 16.0f;
  VEY_PRECISE float total = 0.0f;
  VEY_PRECISE float weighted = 0.0f;
  for (uint i = 1u; i < kExposureBins; ++i) {
    VEY_PRECISE float n = float(bins[i]);
    total = total + n;
    weighted = weighted + n * exp2(min(bin_ev(i), cap));
  }
  if (total == 0.0f) return vec2(kBinEvLow, kBinEvLow);
  VEY_PRECISE float a = min(unit_clamped(low_percentile), unit_clamped(high_percentile));
  VEY_PRECISE float b = max(unit_clamped(low_percentile), unit_clamped(high_percentile));
  VEY_PRECISE float low = a * total;
  VEY_PRECISE float high = b * total;
  VEY_PRECISE float before = 0.0f;
  VEY_PRECISE float sum = 0.0f;
  VEY_PRECISE float parts = 0.0f;
  VEY_PRECISE float passed = kBinEvLow;
  bool found = false;
  for (uint i = 1u; i < kExposureBins; ++i) {
    VEY_PRECISE float after = before + float(bins[i]);
    VEY_PRECISE float part = min(after, high) - max(before, low);
    if (part > 0.0f) {
      sum = sum + part * bin_ev(i);
      parts = parts + part;
    }
    if (!found && bins[i] != 0u && after >= low) {
      passed = bin_ev(i);
      found = true;
    }
    before = after;
  }
  VEY_PRECISE float percentile = passed;
  if (parts > 0.0f) percentile = sum / parts;
  VEY_PRECISE float mean = clamp(log2(max(weighted / total, 0.000001f)), kBinEvLow, 16.0f);
  return vec2(percentile, mean);
}

// One frame of adaptation from the histogram's (percentile, mean) pair.
VEY_FN ExposureState adapt_exposure(vec2 evs, ExposureParams p, float sun, ExposureState previous_state) {
  VEY_PRECISE float ceiling = finite_or_zero(p.ev_ceiling);
  VEY_PRECISE float lo = min(sun, ceiling);
  VEY_PRECISE float hi = max(sun, ceiling);
  VEY_PRECISE float target = evs.x;
  VEY_PRECISE float gap = (evs.y + finite_or_zero(p.mean_offset)) - evs.x;
  if (gap > 0.0f) target = evs.x + unit_clamped(finite_or_zero(p.mean_blend)) * gap;
  target = clamp(target, lo, hi);
  VEY_PRECISE float previous = is_finite(previous_state.ev) ? previous_state.ev : sun;
  if (!is_finite(target)) target = clamp(previous, lo, hi);
  VEY_PRECISE float dt = p.frame_time > 0.0f ? min(p.frame_time, 0.1f) : 0.0f;
  VEY_PRECISE float rate = positive_or_zero(target > previous ? p.adapt_up : p.adapt_down);
  VEY_PRECISE float moved = previous + (target - previous) * (1.0f - exp(-(rate * dt)));
  ExposureState next;
  next.ev = clamp(moved, lo, hi);
  next.exposure = exposure_from_ev(next.ev, p.exposure_scale, finite_or_zero(p.exposure_bias));
  return next;
}

VEY_FN ExposureState reduce_exposure(uint bins[256], ExposureParams p, vec3 sun_radiance, float sun_radius,
                                     ExposureState previous) {
  VEY_PRECISE float sun = sun_ev(p.ev_floor, p.ev_ceiling, p.sun_luminance, sun_radiance, sun_radius);
  vec2 evs = histogram_evs(bins, p.low_percentile, p.high_percentile, p.mean_ev_cap);
  return adapt_exposure(evs, p, sun, previous);
}

// ---- Bloom

VEY_FN vec3 soft_threshold(vec3 c, float exposure, float threshold, float knee, float limit) {
  VEY_PRECISE float channels = (c.x + c.y) + c.z;
  if (!is_finite(channels)) return vec3(0.0f, 0.0f, 0.0f);
  VEY_PRECISE float br = max(max(c.x, c.y), c.z) * exposure;
  VEY_PRECISE float k = max(0.0f, min(threshold, knee));
  VEY_PRECISE float soft = 0.0f;
  if (k > 0.0f) {
    VEY_PRECISE float s = min(max(br - threshold + k, 0.0f), 2.0f * k);
    soft = (s * s) / (4.0f * k);
  }
  VEY_PRECISE float w = max(max(br - threshold, soft), 0.0f);
  VEY_PRECISE float scale = w / max(br, 0.000001f);
  VEY_PRECISE vec3 r = c * scale;
  if (limit > 0.0f && exposure > 0.0f) {
    VEY_PRECISE float top = limit / exposure;
    r = vec3(min(r.x, top), min(r.y, top), min(r.z, top));
  }
  return r;
}

// The thirteen taps, in source pixels: the outer 3 × 3 grid at steps of 2, row by row, then the
// inner four at (±1, ±1).
VEY_FN vec2 bloom_tap_offset(int i) {
  if (i < 9) return vec2(float(2 * (i % 3) - 2), float(2 * (i / 3) - 2));
  int j = i - 9;
  return vec2(float(2 * (j % 2) - 1), float(2 * (j / 2) - 1));
}

VEY_FN vec3 box4(vec3 a, vec3 b, vec3 c, vec3 d) {
  VEY_PRECISE vec3 s = (((a + b) + c) + d) * 0.25f;
  return s;
}

// Each box weighted down by its brightness, so a lone bright texel does not flicker as it moves.
VEY_FN vec3 prefilter_mix(vec3 t[13]) {
  vec3 boxes[5];
  boxes[0] = box4(t[0], t[1], t[3], t[4]);
  boxes[1] = box4(t[1], t[2], t[4], t[5]);
  boxes[2] = box4(t[3], t[4], t[6], t[7]);
  boxes[3] = box4(t[4], t[5], t[7], t[8]);
  boxes[4] = box4(t[9], t[10], t[11], t[12]);
  VEY_PRECISE vec3 sum = vec3(0.0f, 0.0f, 0.0f);
  VEY_PRECISE float weights = 0.0f;
  for (int j = 0; j < 5; ++j) {
    VEY_PRECISE float w = (j == 4 ? 0.5f : 0.125f) / (1.0f + luminance(boxes[j]));
    sum = sum + boxes[j] * w;
    weights = weights + w;
  }
  VEY_PRECISE vec3 r = sum / max(weights, 0.000001f);
  return r;
}

VEY_FN vec3 down_mix(vec3 t[13]) {
  VEY_PRECISE vec3 inner = ((t[9] + t[10]) + t[11]) + t[12];
  VEY_PRECISE vec3 outer = (((t[0] + t[1]) + t[3]) + t[4]) + (((t[1] + t[2]) + t[4]) + t[5]) +
                           (((t[3] + t[4]) + t[6]) + t[7]) + (((t[4] + t[5]) + t[7]) + t[8]);
  VEY_PRECISE vec3 r = inner * 0.125f + outer * 0.03125f;
  return r;
}

// The up filter's nine taps at (−1..1, −1..1), row by row.
VEY_FN vec3 up_mix(vec3 t[9]) {
  VEY_PRECISE vec3 corners = ((t[0] + t[2]) + t[6]) + t[8];
  VEY_PRECISE vec3 edges = ((t[1] + t[3]) + t[5]) + t[7];
  VEY_PRECISE vec3 r = ((corners + edges * 2.0f) + t[4] * 4.0f) / 16.0f;
  return r;
}

// The up filter's nine linear taps at −1, 0, +1 around a source position q weigh four texels per
// axis, (1 − f, 2 − f, 1 + f, f) / 4 with f the taps' offset from the texel centres; each pair of
// neighbours is one linear tap at the pair's weighted centre, so four taps read what nine read.
// A pair past the image's edge, clamped to the last texel centre, reads that texel as the nine
// clamped taps do. Along one axis: (the low pair's position, the high pair's, their weights).
// A sampler that keeps filter weights to 8 bits rounds the pairs' fractions (1/6, 3/10, 7/10 and
// 5/6 of a texel at a chain's quarter-texel positions), where the nine taps' quarters were exact:
// a difference of well under 1% of a neighbouring texel's contribution.
VEY_FN vec4 up_pairs(float q) {
  VEY_PRECISE float t = q - 0.5f;
  VEY_PRECISE float first = floor(t);
  VEY_PRECISE float f = t - first;
  VEY_PRECISE float low = (first - 0.5f) + (2.0f - f) / (3.0f - 2.0f * f);
  VEY_PRECISE float high = (first + 1.5f) + f / (1.0f + 2.0f * f);
  VEY_PRECISE float low_weight = (3.0f - 2.0f * f) * 0.25f;
  VEY_PRECISE float high_weight = (1.0f + 2.0f * f) * 0.25f;
  return vec4(low, high, low_weight, high_weight);
}

// The four pair taps of up_pairs(q.x) = x and up_pairs(q.y) = y, named by their (x, y) pairs.
VEY_FN vec3 up_pairs_mix(vec3 low_low, vec3 high_low, vec3 low_high, vec3 high_high, vec4 x, vec4 y) {
  VEY_PRECISE vec3 top = low_low * x.z + high_low * x.w;
  VEY_PRECISE vec3 bottom = low_high * x.z + high_high * x.w;
  VEY_PRECISE vec3 r = top * y.z + bottom * y.w;
  return r;
}

// ---- Tone mapping

VEY_FN vec3 mat_rows(vec3 r0, vec3 r1, vec3 r2, vec3 c) { return vec3(dot3(r0, c), dot3(r1, c), dot3(r2, c)); }
VEY_FN vec3 clamp01_3(vec3 c) { return vec3(unit_clamped(c.x), unit_clamped(c.y), unit_clamped(c.z)); }
VEY_FN vec3 max_zero3(vec3 c) { return vec3(max_zero(c.x), max_zero(c.y), max_zero(c.z)); }
VEY_FN float smooth_unit(float t) {
  VEY_PRECISE float s = (t * t) * (3.0f - 2.0f * t);
  return s;
}

VEY_FN float filmic_channel(float v) {
  VEY_PRECISE float r = (v * (v + 0.0245786f) - 0.000090537f) / (v * (0.983729f * v + 0.4329510f) + 0.238081f);
  return r;
}

VEY_FN vec3 tonemap_filmic(vec3 c) {
  vec3 v = mat_rows(vec3(0.59719f, 0.35458f, 0.04823f), vec3(0.07600f, 0.90834f, 0.01566f),
                    vec3(0.02840f, 0.13383f, 0.83777f), c);
  v = vec3(filmic_channel(v.x), filmic_channel(v.y), filmic_channel(v.z));
  return clamp01_3(mat_rows(vec3(1.60475f, -0.53108f, -0.07367f), vec3(-0.10208f, 1.10813f, -0.00605f),
                            vec3(-0.00327f, -0.07276f, 1.07602f), v));
}

VEY_FN float log_curve_channel(float v) {
  VEY_PRECISE float x = (clamp(log2(max(v, 1e-10f)), -12.47393f, 4.026069f) + 12.47393f) / 16.5f;
  VEY_PRECISE float x2 = x * x;
  VEY_PRECISE float x3 = x2 * x;
  VEY_PRECISE float x4 = x2 * x2;
  VEY_PRECISE float y = 15.5f * (x4 * x2) - 40.14f * (x4 * x) + 31.96f * x4 - 6.868f * x3 + 0.4298f * x2 +
                        0.1191f * x - 0.00232f;
  return clamp(y, 0.0f, 1.0f);
}

VEY_FN vec3 tonemap_log_curve(vec3 c, bool look) {
  vec3 v = mat_rows(vec3(0.842479f, 0.0784336f, 0.0792237f), vec3(0.0423282f, 0.878469f, 0.0791661f),
                    vec3(0.0423757f, 0.0784336f, 0.879143f), c);
  vec3 y = vec3(log_curve_channel(v.x), log_curve_channel(v.y), log_curve_channel(v.z));
  if (look) {
    vec3 z = vec3(pow(y.x, 1.35f), pow(y.y, 1.35f), pow(y.z, 1.35f));
    VEY_PRECISE float l = luminance(z);
    y = vec3(l, l, l) + (z - l) * 1.4f;
  }
  vec3 o = clamp01_3(mat_rows(vec3(1.19688f, -0.0980209f, -0.0990297f), vec3(-0.0528968f, 1.15190f, -0.0989612f),
                              vec3(-0.0529716f, -0.0980434f, 1.15107f), y));
  return vec3(pow(o.x, 2.2f), pow(o.y, 2.2f), pow(o.z, 2.2f));
}

VEY_FN float gt7_channel(float t, Gt7 g) {
  if (!(t > 0.0f)) return 0.0f;
  if (t < 0.444f * g.peak) {
    VEY_PRECISE float u = t * 1.85873616f;
    VEY_PRECISE float w = smooth_unit(clamp(u, 0.0f, 1.0f));
    VEY_PRECISE float r = (1.0f - w) * (0.538f * pow(u, 1.28f)) + w * t;
    return r;
  }
  VEY_PRECISE float r = g.shoulder_limit + g.shoulder_scale * exp(t * g.shoulder_rate);
  return r;
}

// gt7_channel with its toe's power and its shoulder's exponential as one exp2 of whichever
// argument the channel takes (the GPU computes pow and exp so): lavapipe runs both sides of a
// branch whose condition differs across a subgroup's lanes.
VEY_FN float gt7_channel_one_exp2(float t, Gt7 g) {
  bool toe = t < 0.444f * g.peak;
  VEY_PRECISE float u = t * 1.85873616f;
  VEY_PRECISE float power = exp2(toe ? log2(max_zero(u)) * 1.28f : (t * g.shoulder_rate) * 1.44269504f);
  VEY_PRECISE float w = smooth_unit(clamp(u, 0.0f, 1.0f));
  VEY_PRECISE float r = toe ? (1.0f - w) * (0.538f * power) + w * t : g.shoulder_limit + g.shoulder_scale * power;
  return t > 0.0f ? r : 0.0f;
}

// Inverse PQ, to luminance / 10000 cd/m²; negative codes count as 0.
VEY_FN float pq_decode(float x) {
  VEY_PRECISE float e = pow(max_zero(x), 1.0f / 78.84375f);
  VEY_PRECISE float y = pow(max_zero(e - 0.8359375f) / (18.8515625f - 18.6875f * e), 1.0f / 0.1593017578125f);
  return y;
}
#ifdef VEY_TONE_TABLES
VEY_FN float pq_decode_of(float x, bool tables) { return tables ? pq_decode_from_table(x) : pq_decode(x); }
#else
VEY_FN float pq_decode_of(float x, bool tables) { return pq_decode(x); }
#endif

VEY_FN vec3 tonemap_gt7(vec3 c, Gt7 g, bool tables) {
  vec3 x = mat_rows(vec3(0.627404f, 0.329283f, 0.0433131f), vec3(0.0690973f, 0.919540f, 0.0113623f),
                    vec3(0.0163914f, 0.0880133f, 0.895595f), c * g.peak);
  vec3 i = ictcp_of(x, tables);
  vec3 curved = tables ? vec3(gt7_channel_one_exp2(x.x, g), gt7_channel_one_exp2(x.y, g), gt7_channel_one_exp2(x.z, g))
                       : vec3(gt7_channel(x.x, g), gt7_channel(x.y, g), gt7_channel(x.z, g));
  VEY_PRECISE float intensity = ictcp_of(curved, tables).x;
  VEY_PRECISE float s = 1.0f - smooth_unit(clamp((i.x / g.peak_intensity - 0.98f) * 5.5555725f, 0.0f, 1.0f));
  VEY_PRECISE float ct = s * i.y;
  VEY_PRECISE float cp = s * i.z;
  VEY_PRECISE float l = (intensity + 0.00860904f * ct) + 0.11103f * cp;
  VEY_PRECISE float m = (intensity - 0.00860904f * ct) - 0.11103f * cp;
  VEY_PRECISE float sh = (intensity + 0.560031f * ct) - 0.320627f * cp;
  vec3 back = mat_rows(vec3(343.661f, -250.645f, 6.98454f), vec3(-79.1330f, 198.360f, -19.2271f),
                       vec3(-2.59499f, -9.89137f, 112.486f),
                       vec3(pq_decode_of(l, tables), pq_decode_of(m, tables), pq_decode_of(sh, tables)));
  vec3 mixed = back * 0.4f + max_zero3(back) * 0.6f;
  vec3 limited = vec3(min(mixed.x, g.peak), min(mixed.y, g.peak), min(mixed.z, g.peak)) / g.peak;
  return clamp01_3(mat_rows(vec3(1.66049f, -0.587641f, -0.0728499f), vec3(-0.124550f, 1.13290f, -0.00834942f),
                            vec3(-0.0181508f, -0.100579f, 1.11873f), limited));
}

VEY_FN vec3 tonemap_of(vec3 c, uint op, Gt7 g, bool tables) {
  if (op == 0u) return tonemap_filmic(c);
  vec3 positive = max_zero3(c);
  if (op == kTonemapGt7) return tonemap_gt7(positive, g, tables);
  return tonemap_log_curve(positive, op != 1u);
}

// Operator 0 the filmic fit, 1 the log curve, 3 the GT7 curve; any other value the log curve with
// its look.
VEY_FN vec3 tonemap(vec3 c, uint op, Gt7 g) { return tonemap_of(c, op, g, false); }

VEY_FN float srgb_channel(float v) {
  if (v <= 0.0031308f) return 12.92f * v;
  VEY_PRECISE float e = 1.055f * pow(v, 1.0f / 2.4f) - 0.055f;
  return e;
}
VEY_FN vec3 srgb_encode(vec3 c) { return vec3(srgb_channel(c.x), srgb_channel(c.y), srgb_channel(c.z)); }
#ifdef VEY_TONE_TABLES
VEY_FN vec3 tonemap_from_tables(vec3 c, uint op, Gt7 g) { return tonemap_of(c, op, g, true); }
VEY_FN vec3 srgb_encode_from_tables(vec3 c) {
  return vec3(srgb_from_table(c.x), srgb_from_table(c.y), srgb_from_table(c.z));
}
#endif

#ifdef __cplusplus
namespace sky {
// Nine RGB coefficients in the order 1, y, z, x, xy, yz, 3z² − 1, xz, x² − y²; all 0 for an empty
// image (or fewer texels than w × h).
[[nodiscard]] std::array<vec3, 9> sh_project(std::span<const std::uint32_t> texels, uint width, uint height);
}  // namespace sky
#endif

VEY_END

#endif
