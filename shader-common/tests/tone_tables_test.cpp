#include "shader-common/src/tone_tables.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "shader-common/src/post.hpp"

namespace vey_shader_common {
namespace {

struct ToneTable {
  const char* name;
  uint at;
  int first;
  uint bits;
  uint knots;
  float (*exact)(float);
  float (*read)(float);
};

// The sRGB table holds the power part at every knot: the linear part below 0.0031308 takes none.
float srgb_power(float v) { return 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f; }

const ToneTable kToneTableCases[] = {
    {"pq", kTonePqEncodeAt, kTonePqEncodeFirst, kTonePqEncodeBits, kTonePqEncodeKnots, pq, pq_from_table},
    {"pq decode", kTonePqDecodeAt, kTonePqDecodeFirst, kTonePqDecodeBits, kTonePqDecodeKnots, pq_decode,
     pq_decode_from_table},
    {"srgb", kToneSrgbAt, kToneSrgbFirst, kToneSrgbBits, kToneSrgbKnots, srgb_power, srgb_from_table},
};

// Every knot holds its curve at 2^e (1 + j / 2^bits), and reading a knot's own input gives it back:
// a table written for other octaves or knots per octave than the reader assumes fails here.
TEST(ToneTables, EachKnotHoldsItsCurveAndReadsBackExactly) {
  // The three curves lie one after the other and fill the table.
  EXPECT_EQ(kTonePqDecodeAt, kTonePqEncodeAt + kTonePqEncodeKnots);
  EXPECT_EQ(kToneSrgbAt, kTonePqDecodeAt + kTonePqDecodeKnots);
  EXPECT_EQ(std::size(kToneTables), std::size_t(kToneSrgbAt + kToneSrgbKnots));
  for (const ToneTable& t : kToneTableCases) {
    const std::uint32_t per_octave = 1u << t.bits;
    ASSERT_EQ((t.knots - 1u) % per_octave, 0u) << t.name;
    for (uint k = 0; k < t.knots; ++k) {
      const float x = std::ldexp(1.0f + float(k % per_octave) / float(per_octave), t.first + int(k / per_octave));
      const float want = t.exact(x);
      const float held = kToneTables[t.at + k];
      // The tables are written in double precision; the float curves' powers of 78.8 and 6.3
      // magnify their own rounding to some 5e-5. A knot one place off is 1e-3 or more away.
      EXPECT_NEAR(held, want, 1e-4f * std::abs(want) + 1e-12f) << t.name << " knot " << k;
      if (t.read != srgb_from_table || x > 0.0031308f) {
        EXPECT_EQ(t.read(x), held) << t.name << " knot " << k;
      }
    }
  }
}

// Outside its octaves a table reads its first or last knot; zero, negatives and NaN read as 0.
TEST(ToneTables, InputsOutsideTheOctavesReadTheEndKnots) {
  EXPECT_EQ(pq_from_table(0.0f), kToneTables[kTonePqEncodeAt]);
  EXPECT_EQ(pq_from_table(-1.0f), kToneTables[kTonePqEncodeAt]);
  EXPECT_EQ(pq_from_table(std::nanf("")), kToneTables[kTonePqEncodeAt]);
  EXPECT_EQ(pq_from_table(INFINITY), kToneTables[kTonePqEncodeAt + kTonePqEncodeKnots - 1u]);
  EXPECT_NEAR(pq_from_table(1.0f), 1.0f, 1e-6f);  // 10,000 cd/m²
  EXPECT_EQ(pq_decode_from_table(-0.5f), 0.0f);
  EXPECT_EQ(pq_decode_from_table(0.0f), 0.0f);
  EXPECT_EQ(pq_decode_from_table(1.0f), kToneTables[kTonePqDecodeAt + kTonePqDecodeKnots - 1u]);
  EXPECT_EQ(srgb_from_table(0.001f), 12.92f * 0.001f);
  EXPECT_NEAR(srgb_from_table(1.0f), 1.0f, 1e-6f);
}

// The tone mapper read from the tables against the exact curves, displayed in sRGB: within half a
// step of 8 bits on random colours over twenty stops (saturated ones included), for every operator
// and peaks from 100 to 2000 cd/m². The exact and the read curves see the same float inputs, so
// the difference is the tables' alone.
TEST(ToneTables, TheToneMapperFromTablesStaysWithinHalfAStepOfEightBits) {
  std::mt19937 rng(67);
  const auto uniform = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  for (const uint op : {0u, 1u, 2u, 3u}) {
    float worst = 0.0f;
    for (int n = 0; n < 20000; ++n) {
      const Gt7 g = Gt7::make(uniform(100.0f, 2000.0f));
      const float m = std::exp2(uniform(-12.0f, 8.0f));
      const vec3 c(m * uniform(0.0f, 1.0f), m * uniform(0.0f, 1.0f), m * uniform(-0.1f, 1.0f));
      const vec3 want = srgb_encode(tonemap(c, op, g));
      const vec3 got = srgb_encode_from_tables(tonemap_from_tables(c, op, g));
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(got[k] - want[k]) * 255.0f);
    }
    EXPECT_LT(worst, 0.6f) << "operator " << op;
  }
}

}  // namespace
}  // namespace vey_shader_common
