// The fades of the mesh programs: level-of-detail cross-fades and the near fade are ordered 4 × 4
// dithering with alpha to coverage, never blending, so a fading surface still writes depth.
//
//   dither_index(x, y)                     the pixel's place 0 … 15 in the 4 × 4 ordered pattern
//   lod_keep(fade, index, alpha)           whether the level-of-detail dither keeps the pixel
//   coverage_alpha(f, index)               a fraction f as alpha to coverage: 64 levels per block
//   near_fraction(near, distance, rate, d) how much of a near object shows (negative: no near fade)
//   near_alpha / cap_alpha                 the coverage alpha of a surface and of a cap
//
// The words come from a visible row: the fade word holds the level in bits 0–6 (127 fully shown)
// and bit 7 on the partner tier of a cross-fade; the near word, for one of the view's two near
// objects, bit 14 with the near-fade level in bits 0–6 and the cap level in bits 7–13.
#ifndef VEY_SHADER_COMMON_FADE
#define VEY_SHADER_COMMON_FADE

#include "shader-common/src/prelude.hpp"

VEY_BEGIN

const uint kFadeLevelMask = 127u;
const uint kFadePartnerBit = 128u;
const uint kNearObjectBit = 16384u;

// One 2 × 2 step of the pattern: (0, 0) → 0, (1, 0) → 2, (0, 1) → 3, (1, 1) → 1.
VEY_FN uint dither_cell(uint x_bit, uint y_bit) {
  if (y_bit == 0u) return x_bit == 0u ? 0u : 2u;
  return x_bit == 0u ? 3u : 1u;
}

// x and y are the pixel's integer coordinates (the fragment centre truncated).
VEY_FN uint dither_index(uint x, uint y) {
  return 4u * dither_cell(x & 1u, y & 1u) + dither_cell((x >> 1u) & 1u, (y >> 1u) & 1u);
}

// The partner tier walks the pattern backwards, so an incoming and an outgoing tier at
// complementary levels cover complementary pixels.
VEY_FN bool lod_keep(uint fade, uint index, float alpha) {
  uint level = fade & kFadeLevelMask;
  uint i = (fade & kFadePartnerBit) != 0u ? 15u - (index & 15u) : (index & 15u);
  return 32u * level > 127u * (2u * i + 1u) && alpha > 0.0f;
}

// Each of the four samples is a further quarter of the pixel's threshold range, so the 16 pixels
// of a block times 4 samples give 64 levels.
VEY_FN float coverage_alpha(float f, uint index) {
  VEY_PRECISE float level = 64.0f * f;
  uint covered = 0u;
  for (uint s = 0u; s < 4u; ++s) {
    VEY_PRECISE float threshold = float(index + 16u * s) + 0.5f;
    if (level > threshold) covered += 1u;
  }
  return float(covered) / 4.0f;
}

VEY_FN float fade_clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }  // NaN → 0

// The near fade's fraction of a surface d metres from the camera: the clip frame's own level for
// a near object, else the distance into the band before the near-fade distance; −1 when the view
// has no near fade (its rate is not positive).
VEY_FN float near_fraction(uint near, float distance, float rate, float d) {
  if (!(rate > 0.0f)) return -1.0f;
  if ((near & kNearObjectBit) != 0u) {
    VEY_PRECISE float level = float(near & kFadeLevelMask) / 127.0f;
    return level;
  }
  VEY_PRECISE float f = 1.0f - (distance - d) * rate;
  return fade_clamp01(f);
}

VEY_FN float near_alpha(uint near, float distance, float rate, float d, uint index) {
  float f = near_fraction(near, distance, rate, d);
  if (f < 0.0f) return 1.0f;
  return coverage_alpha(f, index);
}

// A cap shows the clip frame's cap level scaled by the view's cap opacity, whatever the rate.
VEY_FN float cap_alpha(uint near, float cap_opacity, uint index) {
  VEY_PRECISE float f = cap_opacity * (float((near >> 7u) & kFadeLevelMask) / 127.0f);
  return coverage_alpha(f, index);
}

VEY_END

#endif
