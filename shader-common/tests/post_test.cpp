#include "shader-common/src/post.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vey_shader_common {
namespace {

TEST(ExposureFromEv, ScalesAndLimits) {
  struct Case {
    float offset, scale, ev, exposure;
  };
  const Case cases[] = {
      {3.0f, 1.0f, 3.0f, 1.0f},
      {0.0f, 1.0f, 2.0f, 4.0f},
      {1.0f, 0.5f, std::nanf(""), 0.25f},  // NaN counts as 0
      {1.0f, 0.5f, INFINITY, 0.25f},
      {0.0f, 1.0f, 30.0f, 1e6f},
      {0.0f, 1.0f, 200.0f, 1e6f},  // the product overflows
      {0.0f, -2.0f, 1.0f, 0.0f},
      {0.0f, std::nanf(""), 1.0f, 1e6f},
  };
  for (const Case& c : cases) EXPECT_EQ(exposure_from_ev(c.offset, c.scale, c.ev), c.exposure) << c.ev;
}

// The figures for 1000 cd/m²; the numpy reference (tests/reference, its "gt7" cases) recomputes
// them and those of other peaks in float64.
TEST(Gt7Make, TheValuesForAThousandCandelas) {
  const Gt7 g = Gt7::make(1000.0f);
  EXPECT_EQ(g.peak, 10.0f);
  EXPECT_NEAR(g.shoulder_limit, 11.853333f, 1e-5f);
  EXPECT_NEAR(g.shoulder_scale, -13.493404f, 1e-4f);
  EXPECT_NEAR(g.shoulder_rate, -0.13489209f, 1e-7f);
  EXPECT_NEAR(g.peak_intensity, 0.75182938f, 2e-6f);
  EXPECT_EQ(g.reserved0, 0.0f);
  // PQ reaches 1 at 10,000 cd/m²; an achromatic colour has no chroma.
  const vec3 white = ictcp(vec3(100.0f));
  EXPECT_NEAR(white.x, 1.0f, 1e-5f);
  EXPECT_NEAR(white.y, 0.0f, 1e-4f);
  EXPECT_NEAR(white.z, 0.0f, 1e-4f);
}

// The white clips are recomputed by the numpy reference as well.
TEST(WhiteClip, PerOperator) {
  EXPECT_NEAR(white_clip(3u, Gt7::make(1000.0f)), 1.4717065f, 2e-6f);
  EXPECT_NEAR(white_clip(3u, Gt7::make(100.0f)), white_clip(3u, Gt7::make(1000.0f)), 2e-6f);
  EXPECT_NEAR(white_clip(0u, Gt7{}), 25.683899f, 2e-5f);
  EXPECT_NEAR(white_clip(1u, Gt7{}), 16.292522f, 2e-5f);
  EXPECT_NEAR(white_clip(7u, Gt7{}), 16.292522f, 2e-5f);
}

TEST(Sky, DirectionsAndTheSunDisc) {
  const vec3 ahead = equirect_direction(0.5f, 0.5f);
  EXPECT_NEAR(ahead.x, 0.0f, 1e-7f);
  EXPECT_NEAR(ahead.y, 0.0f, 1e-7f);
  EXPECT_NEAR(ahead.z, -1.0f, 1e-7f);
  EXPECT_NEAR(equirect_direction(0.3f, 0.0f).y, 1.0f, 0.0f);
  EXPECT_NEAR(equirect_direction(0.75f, 0.5f).x, 1.0f, 1e-6f);
  const vec3 sun = sun_radiance(vec3(1, 2, 3), 0.01f);
  EXPECT_NEAR(sun.x, 3183.2f, 0.1f);
  EXPECT_NEAR(sun.y, 6366.4f, 0.2f);
  EXPECT_NEAR(sun.z, 9549.6f, 0.3f);
}

TEST(Sky, PackedTexelsUnpack) {
  // 1.0 is exponent 15, mantissa 0; blue 2.0 is exponent 16.
  const uint one = (15u << 6) | ((15u << 6) << 11) | ((16u << 5) << 22);
  EXPECT_EQ(unpack_sky_texel(one), vec3(1.0f, 1.0f, 2.0f));
  EXPECT_EQ(unpack_sky_texel((15u << 6) | 32u), vec3(1.5f, 0, 0));
  EXPECT_EQ(unpack_sky_texel(1u).x, 0.00006103515625f / 64.0f);  // the smallest subnormal
  EXPECT_EQ(unpack_sky_texel(1u << 22).z, 0.00006103515625f / 32.0f);
  EXPECT_TRUE(std::isinf(unpack_sky_texel(31u << 6).x));
  EXPECT_TRUE(std::isnan(unpack_sky_texel((31u << 6) | 1u).x));
}

TEST(ShProject, UniformWhiteAndEmptyImages) {
  const uint one = (15u << 6) | ((15u << 6) << 11) | ((15u << 5) << 22);
  float residue = 1e9f;
  for (uint size : {64u, 256u}) {
    std::vector<std::uint32_t> texels(std::size_t(size) * size / 2, one);
    const auto sh = sky::sh_project(texels, size, size / 2);
    EXPECT_NEAR(sh[0].x, 0.2820948f * 4.0f * 3.1415927f, 2e-3f);
    EXPECT_EQ(sh[0].x, sh[0].z);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(sh[k].y, 0.0f, 1e-4f) << k;
    const float r = std::fabs(sh[6].x) + std::fabs(sh[8].x);
    EXPECT_LT(r, residue);
    residue = r;
  }
  const std::vector<std::uint32_t> texels(8, one);
  for (const auto& sh : {sky::sh_project(texels, 0, 4), sky::sh_project(texels, 4, 0), sky::sh_project({}, 4, 2),
                         sky::sh_project(texels, 4, 3)}) {
    for (const vec3& c : sh) EXPECT_EQ(c, vec3(0));
  }
}

TEST(ShProject, ABrightSkyAboveLightsTheYCoefficient) {
  std::vector<std::uint32_t> texels(64 * 32, 0u);
  const uint one = (15u << 6) | ((15u << 6) << 11) | ((15u << 5) << 22);
  for (int i = 0; i < 16 * 64; ++i) texels[i] = one;  // the upper half
  const auto sh = sky::sh_project(texels, 64, 32);
  // ∫ y over the upper hemisphere is π; 32 rows leave a discretisation error of about 0.2%.
  EXPECT_NEAR(sh[1].x, 0.4886025f * 3.1415927f, 5e-3f);
  EXPECT_NEAR(sh[2].x, 0.0f, 1e-4f);
  EXPECT_NEAR(sh[3].x, 0.0f, 1e-4f);
}

}  // namespace
}  // namespace vey_shader_common

namespace vey_shader_common {
namespace {

ExposureParams default_exposure(float frame_time) {
  ExposureParams p{};
  p.ev_floor = -3.5f;
  p.ev_ceiling = 0.0f;
  p.adapt_up = 5.0f;
  p.adapt_down = 0.9f;
  p.low_percentile = 0.85f;
  p.high_percentile = 1.0f;
  p.exposure_scale = 0.18f;
  p.frame_time = frame_time;
  p.mean_blend = 1.0f;
  p.mean_offset = 1.0f;
  p.mean_ev_cap = 8.0f;
  p.sun_luminance = 1.0f;
  return p;
}

TEST(ExposureBins, EdgesOfTheRange) {
  struct Case {
    float luminance;
    uint bin;
  };
  const Case cases[] = {
      {0.0f, 0u}, {1.0f / 256.0f, 0u}, {std::nanf(""), 0u}, {-5.0f, 0u},
      {std::nextafter(1.0f / 256.0f, 1.0f), 1u}, {1.0f, 86u},  // EV 0 is 8 × 10.625 = 85 steps up
      {65536.0f, 255u}, {INFINITY, 255u},
  };
  for (const Case& c : cases) EXPECT_EQ(exposure_bin(c.luminance), c.bin) << c.luminance;
  EXPECT_EQ(bin_ev(0u), -8.0f);
  EXPECT_NEAR(bin_ev(1u), -8.0f + 0.5f * 24.0f / 255.0f, 1e-6f);
  EXPECT_NEAR(bin_ev(255u), 16.0f - 0.5f * 24.0f / 255.0f, 2e-6f);
}

// The sun of these cases sits on the floor: its luminance equals the tuned one.
TEST(ExposureReduce, EmptyHistogramsAndFrameTimes) {
  const vec3 sun = vec3(1.0f) / ((3.1415927f * std::sin(0.01f)) * std::sin(0.01f));
  uint empty[256] = {};
  empty[0] = 5000u;  // only dark samples
  EXPECT_EQ(histogram_evs(empty, 0.85f, 1.0f, 8.0f), vec2(-8.0f, -8.0f));
  const ExposureState from{-1.0f, 1.0f};
  // Towards the low end of the range [−3.5, 0]: adapt_down over the frame.
  const ExposureState down = reduce_exposure(empty, default_exposure(0.05f), sun, 0.01f, from);
  EXPECT_NEAR(down.ev, -1.0f + (-3.5f + 1.0f) * (1.0f - std::exp(-0.9f * 0.05f)), 1e-5f);
  EXPECT_NEAR(down.exposure, 0.18f * std::exp2(-down.ev), 1e-5f);
  EXPECT_EQ(reduce_exposure(empty, default_exposure(0.0f), sun, 0.01f, from).ev, -1.0f);
  EXPECT_EQ(reduce_exposure(empty, default_exposure(2.5f), sun, 0.01f, from).ev,
            reduce_exposure(empty, default_exposure(0.1f), sun, 0.01f, from).ev);
  // A previous EV that is not a number starts from the sun's.
  EXPECT_NEAR(reduce_exposure(empty, default_exposure(0.0f), sun, 0.01f, {NAN, 1.0f}).ev, -3.5f, 1e-5f);
}

TEST(SoftThreshold, ZeroThresholdAndKneePassColoursUpToTheClamp) {
  const vec3 colours[] = {vec3(0.25f, 3.0f, 0.5f), vec3(1e-3f, 0.0f, 2e-3f), vec3(40.0f, 1.0f, 7.0f)};
  for (const vec3 c : colours) EXPECT_EQ(soft_threshold(c, 0.5f, 0.0f, 0.0f, 0.0f), c);
  EXPECT_EQ(soft_threshold(vec3(40.0f, 1.0f, 7.0f), 0.5f, 0.0f, 0.0f, 10.0f), vec3(20.0f, 1.0f, 7.0f));
  EXPECT_EQ(soft_threshold(vec3(NAN, 1.0f, 1.0f), 1.0f, 0.0f, 0.0f, 0.0f), vec3(0.0f));
  EXPECT_EQ(soft_threshold(vec3(INFINITY, 0.0f, 0.0f), 1.0f, 0.0f, 0.0f, 0.0f), vec3(0.0f));
}

// The filters keep a flat image flat (their weights sum to 1).
TEST(BloomFilters, FlatImagesStayFlat) {
  const vec3 grey(0.75f, 1.5f, 3.0f);
  vec3 taps[13];
  for (vec3& t : taps) t = grey;
  const vec3 results[] = {prefilter_mix(taps), down_mix(taps), up_mix(taps)};
  for (const vec3 r : results)
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i], grey[i], 1e-6f);
}

// A small image read as the post programs read theirs: positions clamped to the texel centres, then
// linear filtering.
struct Texels {
  int width, height;
  std::vector<vec3> t;
  [[nodiscard]] vec3 at(int x, int y) const { return t[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
  [[nodiscard]] vec3 sample(vec2 p) const {
    const float x = std::clamp(p.x, 0.5f, float(width) - 0.5f) - 0.5f;
    const float y = std::clamp(p.y, 0.5f, float(height) - 0.5f) - 0.5f;
    const int x0 = std::min(int(x), width - 2), y0 = std::min(int(y), height - 2);
    const float fx = x - float(x0), fy = y - float(y0);
    const vec3 top = at(x0, y0) * (1.0f - fx) + at(x0 + 1, y0) * fx;
    const vec3 bottom = at(x0, y0 + 1) * (1.0f - fx) + at(x0 + 1, y0 + 1) * fx;
    return top * (1.0f - fy) + bottom * fy;
  }
};

// The four pair taps give the nine taps' tent wherever they read: a chain's quarter-texel positions
// over a whole level twice the source's size (edges included, where the taps are clamped), and
// positions between them and outside the image.
TEST(BloomFilters, UpPairsReadWhatTheNineTapsRead) {
  Texels image{7, 5, {}};
  for (int i = 0; i < image.width * image.height; ++i)
    image.t.push_back(vec3(float((i * 37) % 11), float((i * 13) % 7) * 0.5f, i == 17 ? 200.0f : 0.25f));
  std::vector<vec2> positions;
  for (int y = 0; y < 2 * image.height; ++y)
    for (int x = 0; x < 2 * image.width; ++x) positions.push_back(vec2(float(x) * 0.5f + 0.25f, float(y) * 0.5f + 0.25f));
  for (const vec2 p : {vec2(3.1f, 2.6f), vec2(-1.3f, 0.9f), vec2(6.9f, 7.2f), vec2(0.5f, 4.5f)}) positions.push_back(p);
  for (const vec2 p : positions) {
    vec3 nine[9];
    for (int i = 0; i < 9; ++i) nine[i] = image.sample(vec2(p.x + float(i % 3 - 1), p.y + float(i / 3 - 1)));
    const vec4 x = up_pairs(p.x), y = up_pairs(p.y);
    const vec3 four = up_pairs_mix(image.sample(vec2(x.x, y.x)), image.sample(vec2(x.y, y.x)),
                                   image.sample(vec2(x.x, y.y)), image.sample(vec2(x.y, y.y)), x, y);
    const vec3 want = up_mix(nine);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(four[c], want[c], 1e-5f * std::max(1.0f, want[c])) << p.x << ", " << p.y;
  }
  // The pairs' weights along an axis sum to 1.
  for (const float q : {0.25f, 0.75f, 3.4f}) EXPECT_FLOAT_EQ(up_pairs(q).z + up_pairs(q).w, 1.0f);
}

TEST(Tonemap, OperatorTwoAddsTheLookToOperatorOne) {
  const Gt7 g = Gt7::make(250.0f);
  const vec3 c(0.6f, 0.3f, 0.1f);
  const vec3 plain = tonemap(c, 1u, g), look = tonemap(c, 2u, g);
  EXPECT_NE(plain, look);
  EXPECT_EQ(tonemap(c, 9u, g), look);
  // Black maps to black for every operator; operator 0's fit leaves it a hair above 0 before the clamp.
  for (uint op : {0u, 1u, 2u, 3u}) EXPECT_NEAR(tonemap(vec3(0.0f), op, g).x, 0.0f, 1e-3f) << op;
  EXPECT_NEAR(srgb_encode(vec3(0.5f)).x, 0.7353569f, 1e-6f);
}

}  // namespace
}  // namespace vey_shader_common
