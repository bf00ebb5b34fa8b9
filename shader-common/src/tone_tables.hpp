// The tone mapper's transfer curves read from tables in place of their powers. Lavapipe runs
// fragment programs on the CPU, where one pow is a log2 and an exp2 of some twenty vector
// operations each; a table read is a few integer operations and two loads.
//
//   pq_from_table(y)          pq(y) for y ≥ 0 (NaN counts as 0)
//   pq_decode_from_table(x)   pq_decode(x) for x ≥ 0
//   srgb_from_table(v)        srgb_channel(v) for v in [0, 1]
//
// A curve is held at the knots 2^e × (1 + j / 2^bits) of its octaves e (tone_tables.inc,
// written by scripts/tone_tables.py); a value between two knots is read linearly between them, and
// one outside the octaves is the first or last knot's. The knots per octave are chosen so that the
// tone mapper stays within half a step of 8 bits of the exact curves on saturated colours, where
// the PQ decode's cancellation between L and M magnifies the error most.
#ifndef VEY_SHADER_COMMON_TONE_TABLES
#define VEY_SHADER_COMMON_TONE_TABLES

#include "shader-common/src/prelude.hpp"

VEY_BEGIN

// Octaves [first, last) at 2^bits knots each, and the last octave's end: (last − first) × 2^bits + 1
// knots, from `at` in the one table of all three.
const int kTonePqEncodeFirst = -36;
const uint kTonePqEncodeBits = 7u;
const uint kTonePqEncodeKnots = 5889u;
const uint kTonePqEncodeAt = 0u;
const int kTonePqDecodeFirst = -21;
const uint kTonePqDecodeBits = 8u;
const uint kTonePqDecodeKnots = 5377u;
const uint kTonePqDecodeAt = 5889u;
const int kToneSrgbFirst = -9;
const uint kToneSrgbBits = 4u;
const uint kToneSrgbKnots = 145u;
const uint kToneSrgbAt = 11266u;
const uint kToneTableFloats = 11411u;

VEY_END

// The GPU reads the table from a buffer: a program that defines VEY_TONE_TABLES before including
// this has defined `float tone_table(uint i)` over it (the tone mapper's "tonemap view" binding 2).
#ifdef __cplusplus
#include "shader-common/src/tone_tables.inc"
namespace vey_shader_common {
inline constexpr float kToneTables[kToneTableFloats] = {kTonePqEncode_VALUES, kTonePqDecode_VALUES, kToneSrgb_VALUES};
inline float tone_table(uint i) { return kToneTables[i]; }
}  // namespace vey_shader_common
#define VEY_TONE_TABLES
#endif

#ifdef VEY_TONE_TABLES
VEY_BEGIN

// The knot at or below x ≥ 0, counted from 2^first: the float's exponent and top `bits` mantissa
// bits, which grow by one from knot to knot. Below the first knot −1, past the last `knots` − 1.
VEY_FN int octave_knot(float x, int first, uint bits) {
  return int(floatBitsToUint(x) >> (23u - bits)) - ((127 + first) << bits);
}

// (the lower knot's index, the fraction of the way to the next) for x ≥ 0.
VEY_FN uint octave_lower(float x, int first, uint bits, uint knots) {
  int k = octave_knot(x, first, bits);
  int last = int(knots) - 2;
  return uint(k < 0 ? 0 : (k > last ? last : k));
}
VEY_FN float octave_fraction(float x, int first, uint bits, uint knots) {
  int k = octave_knot(x, first, bits);
  if (k < 0) return 0.0f;
  if (k > int(knots) - 2) return 1.0f;
  uint below = 23u - bits;
  return float(floatBitsToUint(x) & ((1u << below) - 1u)) * (1.0f / float(1u << below));
}

// Linear between knot i and the next.
VEY_FN float tone_knots(uint i, float f) {
  float a = tone_table(i);
  return a + (tone_table(i + 1u) - a) * f;
}

VEY_FN float pq_from_table(float y) {
  float x = max_zero(y);
  uint k = octave_lower(x, kTonePqEncodeFirst, kTonePqEncodeBits, kTonePqEncodeKnots);
  float f = octave_fraction(x, kTonePqEncodeFirst, kTonePqEncodeBits, kTonePqEncodeKnots);
  return tone_knots(kTonePqEncodeAt + k, f);
}

VEY_FN float pq_decode_from_table(float code) {
  float x = max_zero(code);
  uint k = octave_lower(x, kTonePqDecodeFirst, kTonePqDecodeBits, kTonePqDecodeKnots);
  float f = octave_fraction(x, kTonePqDecodeFirst, kTonePqDecodeBits, kTonePqDecodeKnots);
  return tone_knots(kTonePqDecodeAt + k, f);
}

VEY_FN float srgb_from_table(float v) {
  if (v <= 0.0031308f) return 12.92f * v;
  uint k = octave_lower(v, kToneSrgbFirst, kToneSrgbBits, kToneSrgbKnots);
  float f = octave_fraction(v, kToneSrgbFirst, kToneSrgbBits, kToneSrgbKnots);
  return tone_knots(kToneSrgbAt + k, f);
}

VEY_END
#endif  // VEY_TONE_TABLES

#endif
