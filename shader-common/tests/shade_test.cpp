// The mesh shading's fades and the rock projection against the values their definitions give,
// written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "shader-common/src/fade.hpp"
#include "shader-common/src/rock.hpp"
#include "shader-common/src/shade.hpp"

namespace vey_shader_common {
namespace {

TEST(DitherIndex, IsTheOrderedFourByFourPattern) {
  // 4 b2(x & 1, y & 1) + b2(x >> 1 & 1, y >> 1 & 1), b2 = 0, 2, 3, 1 for (0,0), (1,0), (0,1), (1,1).
  constexpr std::array<std::array<uint, 4>, 4> kPattern{{{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}}};
  for (uint y = 0; y < 8; ++y) {
    for (uint x = 0; x < 8; ++x) EXPECT_EQ(dither_index(x + 400, y + 1200), kPattern[y % 4][x % 4]) << x << ", " << y;
  }
}

TEST(LevelOfDetailDither, KeepsComplementaryPixelsAtComplementaryLevels) {
  for (uint level = 0; level <= 127; ++level) {
    uint kept = 0;
    for (uint i = 0; i < 16; ++i) {
      const bool outgoing = lod_keep(level, i, 1.0f);
      const bool incoming = lod_keep((127 - level) | kFadePartnerBit, i, 1.0f);
      EXPECT_NE(outgoing, incoming) << "level " << level << " index " << i;
      kept += outgoing ? 1 : 0;
    }
    // 32 level > 127 (2 i + 1): round(level × 16 / 127) pixels of the 16.
    EXPECT_EQ(kept, uint(std::lround(float(level) * 16.0f / 127.0f))) << "level " << level;
  }
  EXPECT_FALSE(lod_keep(127, 0, 0.0f)) << "nothing covered is discarded";
}

struct NearCase {
  uint near;
  float distance, rate, d;
  float fraction;  // what the near fade shows; −1 without one
};

TEST(NearFade, TakesTheObjectsLevelOrTheDistanceIntoTheBand) {
  const NearCase cases[] = {
      {0, 10.0f, 0.0f, 3.0f, -1.0f},                              // no rate: no fade
      {0, 10.0f, -1.0f, 3.0f, -1.0f},                             // a negative rate neither
      {0, 10.0f, 0.5f, 9.0f, 0.5f},                               // 1 − (10 − 9) × 0.5
      {0, 10.0f, 0.5f, 1.0f, 0.0f},                               // before the band: clamped
      {0, 10.0f, 0.5f, 30.0f, 1.0f},                              // past it
      {kNearObjectBit | 127u | (5u << 7), 10.0f, 0.5f, 1.0f, 1.0f},  // the object's own level
      {kNearObjectBit | 0u, 10.0f, 0.5f, 30.0f, 0.0f},
  };
  for (const NearCase& c : cases) EXPECT_EQ(near_fraction(c.near, c.distance, c.rate, c.d), c.fraction) << c.near;
  // Alpha counts the samples s of 0..3 with 64 f > index + 16 s + 0.5.
  EXPECT_EQ(near_alpha(0, 10.0f, 0.0f, 3.0f, 15), 1.0f);
  EXPECT_EQ(coverage_alpha(1.0f, 15), 1.0f);
  EXPECT_EQ(coverage_alpha(0.0f, 0), 0.0f);
  EXPECT_EQ(coverage_alpha(0.5f, 0), 0.5f);   // 32 > 0.5 and 16.5, not 32.5
  EXPECT_EQ(coverage_alpha(0.5f, 15), 0.5f);   // 32 > 15.5 and 31.5
  EXPECT_EQ(coverage_alpha(0.25f, 15), 0.25f);  // only 16 > 15.5
  EXPECT_EQ(cap_alpha(127u << 7, 0.5f, 0), 0.5f);
}

TEST(RockProjection, TiesGoToXThenYAndTheAxesFollowTheNormalsSign) {
  struct Case {
    vec3 n;
    uint axis;
    vec3 u, v;
  };
  const Case cases[] = {
      {{0.5f, 0.5f, 0.2f}, 0, {0, 0, -1}, {0, 1, 0}},    // |N.x| = |N.y|: along x
      {{-0.5f, 0.5f, 0.5f}, 0, {0, 0, 1}, {0, 1, 0}},    // all equal: x
      {{0.1f, -0.5f, 0.5f}, 1, {-1, 0, 0}, {0, 0, -1}},  // y before z
      {{0.1f, 0.2f, -0.9f}, 2, {-1, 0, 0}, {0, 1, 0}},
      {{0.0f, 0.0f, 0.0f}, 0, {0, 0, -1}, {0, 1, 0}},    // zero: x, sign +
  };
  for (const Case& c : cases) {
    vec3 u, v;
    rock_frame(c.n, u, v);
    EXPECT_EQ(rock_axis(c.n), c.axis);
    EXPECT_EQ(u, c.u);
    EXPECT_EQ(v, c.v);
  }
}

TEST(RockProjection, TheCameraEntersModuloTheTileAndATileOfZeroIsOneStep) {
  for (const int c : {0, 5, 127, 128, -1, -128, -129, 2147483647, -2147483647 - 1}) {
    const int r = grid_remainder(c, 128);
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 128);
    EXPECT_EQ((std::int64_t{c} - r) % 128, 0) << c;
  }
  EXPECT_EQ(grid_remainder(-7, 0), 0);
  // Moving the camera by D steps and the point by −D / 128 m leaves the pattern where it was.
  const vec3 u(1, 0, 0), v(0, 1, 0);
  Int3 camera{1073741000, -1073741000, 5};
  const vec3 p(0.75f, -0.25f, -3.0f);
  const vec2 before = rock_uv(camera, 128, p, u, v);
  camera.x += 40;
  const vec2 after = rock_uv(camera, 128, vec3(p.x - 40.0f / 128.0f, p.y, p.z), u, v);
  EXPECT_NEAR(after.x - std::floor(after.x), before.x - std::floor(before.x), 1e-6f);
  EXPECT_EQ(after.y, before.y);
  // A tile of 0 (or less) is the 1/128 m of the clamp, never a division by zero.
  EXPECT_EQ(rock_uv(camera, 0, p, u, v), rock_uv(camera, 1, p, u, v));
  EXPECT_EQ(rock_uv(camera, -3, p, u, v), rock_uv(camera, 1, p, u, v));
  EXPECT_TRUE(std::isfinite(rock_uv(camera, 0, p, u, v).x));
}

TEST(DefaultMaterial, IsWhiteNonMetallicFullyRoughAndFlat) {
  const Material m = default_material();
  EXPECT_EQ(m.base_colour, vec4(1, 1, 1, 1));
  EXPECT_EQ(vec3_of(m.emissive), vec3(0, 0, 0));
  EXPECT_EQ(m.roughness, 1.0f);
  EXPECT_EQ(m.metallic, 0.0f);
  EXPECT_EQ((std::array{m.base_colour_texture, m.normal_texture, m.metallic_roughness_texture, m.emissive_texture}),
            (std::array<uint, 4>{0, 2, 1, 0}));
  EXPECT_EQ(texture_slot(1023), 1023u);
  EXPECT_EQ(texture_slot(1024), 1023u);
  EXPECT_EQ(texture_slot(0xFFFFFFFFu), 1023u);
}

}  // namespace
}  // namespace vey_shader_common
