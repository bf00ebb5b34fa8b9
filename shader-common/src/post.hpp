// Exposure, tone mapping and sky maths. Colours are linear with 1.0 = 100 cd/m².
//
//   exposure_from_ev(offset, scale, ev)   the exposure scale, within 0 .. 1e6
//   Gt7::make(peak)                       the GT7 tone curve's parameters for a display peak
//   ictcp(rgb)                            BT.2100 ICtCp with the PQ transfer
//   white_clip(operator, gt7)             the scene value that maps to full white
//   equirect_direction(u, v)              the unit direction of an equirectangular texel
//   sun_radiance(irradiance, radius)      the radiance of the sun's disc
//   sky::sh_project(texels, w, h)         second-order spherical harmonics of the sky image
#ifndef VEY_SHADER_COMMON_POST
#define VEY_SHADER_COMMON_POST

#ifdef __cplusplus
#include <array>
#include <span>
#endif
#include "shader-common/src/prelude.hpp"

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
  float reserved[3];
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

VEY_FN vec3 ictcp(vec3 c) {
  VEY_PRECISE float l = (0.41210938f * c.x + 0.52392578f * c.y) + 0.06396484f * c.z;
  VEY_PRECISE float m = (0.16674805f * c.x + 0.72045898f * c.y) + 0.11279297f * c.z;
  VEY_PRECISE float s = (0.02416992f * c.x + 0.07543945f * c.y) + 0.90039063f * c.z;
  VEY_PRECISE float ly = l * 100.0f / 10000.0f;
  VEY_PRECISE float my = m * 100.0f / 10000.0f;
  VEY_PRECISE float sy = s * 100.0f / 10000.0f;
  VEY_PRECISE float lp = pq(ly);
  VEY_PRECISE float mp = pq(my);
  VEY_PRECISE float sp = pq(sy);
  VEY_PRECISE vec3 r = vec3(0.5f * lp + 0.5f * mp, (1.6137695f * lp - 3.3234863f * mp) + 1.7097168f * sp,
                            (4.378174f * lp - 4.2456055f * mp) - 0.13256836f * sp);
  return r;
}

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

#ifdef __cplusplus
namespace sky {
// Nine RGB coefficients in the order 1, y, z, x, xy, yz, 3z² − 1, xz, x² − y²; all 0 for an empty
// image (or fewer texels than w × h).
[[nodiscard]] std::array<vec3, 9> sh_project(std::span<const std::uint32_t> texels, uint width, uint height);
}  // namespace sky
#endif

VEY_END

#endif
