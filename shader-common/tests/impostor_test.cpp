// The distant tiers' maths against what it must mean: the octahedral map inverts itself, the
// three views reconstruct the point they surround, the quad touches the sphere's silhouette, the
// slab planes and the dot's figures at the worked sizes.
#include "shader-common/src/impostor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace vey_shader_common {
namespace {

vec3 random_unit(std::mt19937& rng) {
  std::normal_distribution<float> n;
  for (;;) {
    const vec3 v(n(rng), n(rng), n(rng));
    if (length3(v) > 1e-3f) return unit_or_zero(v);
  }
}

TEST(OctahedralMap, DecodingAnEncodedDirectionGivesItBackAndThePolesLandOnTheirPlaces) {
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const vec3 n = random_unit(rng);
    const vec2 uv = octahedral_uv(n);
    ASSERT_GE(uv.x, 0.0f);
    ASSERT_LE(uv.x, 1.0f);
    ASSERT_GE(uv.y, 0.0f);
    ASSERT_LE(uv.y, 1.0f);
    const vec3 back = octahedral_direction(vec2(uv.x * 2.0f - 1.0f, uv.y * 2.0f - 1.0f));
    EXPECT_NEAR(dot3(back, n), 1.0f, 1e-5f) << n.x << " " << n.y << " " << n.z;
  }
  // The upper pole at the centre; the lower pole and the directions along x and z on the fold.
  struct Case {
    vec3 n;
    vec2 uv;
  };
  for (const Case c : {Case{{0, 1, 0}, {0.5f, 0.5f}}, Case{{0, -1, 0}, {1.0f, 1.0f}}, Case{{1, 0, 0}, {1.0f, 0.5f}},
                       Case{{0, 0, -1}, {0.5f, 0.0f}}}) {
    const vec2 uv = octahedral_uv(c.n);
    EXPECT_EQ(uv.x, c.uv.x);
    EXPECT_EQ(uv.y, c.uv.y);
    const vec3 back = octahedral_direction(vec2(uv.x * 2.0f - 1.0f, uv.y * 2.0f - 1.0f));
    EXPECT_EQ(back.y, c.n.y) << "the lower pole must not fold onto the upper one";
  }
}

TEST(ViewCells, TheThreeViewsAreACellTriangleWhoseWeightsReconstructThePoint) {
  std::mt19937 rng(8);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (const std::uint32_t views : {2u, 3u, 8u, 16u}) {
    for (int i = 0; i < 5000; ++i) {
      const vec2 uv(u(rng), u(rng));
      const ViewCells c = view_cells(uv, views);
      const std::uint32_t cells[3] = {c.first, c.second, c.third};
      const float w[3] = {c.weights.x, c.weights.y, c.weights.z};
      float sum = 0.0f, x = 0.0f, y = 0.0f;
      for (int k = 0; k < 3; ++k) {
        ASSERT_LT(cells[k] & 0xFFFFu, views);
        ASSERT_LT(cells[k] >> 16u, views);
        ASSERT_GE(w[k], -1e-6f);
        sum += w[k];
        x += w[k] * float(cells[k] & 0xFFFFu);
        y += w[k] * float(cells[k] >> 16u);
      }
      EXPECT_NEAR(sum, 1.0f, 1e-5f);
      EXPECT_NEAR(x, uv.x * float(views - 1), 2e-5f * float(views));
      EXPECT_NEAR(y, uv.y * float(views - 1), 2e-5f * float(views));
    }
  }
  // Fewer than two views per side count as two; the last corner stays inside the grid.
  const ViewCells one = view_cells(vec2(1.0f, 1.0f), 1);
  EXPECT_EQ(one.first, pack_cell(1, 1));
  EXPECT_EQ(one.weights.x, 1.0f);
}

TEST(ImpostorQuad, TheSquaresEdgesTouchTheSpheresSilhouetteAndItsAxesAreOrthonormal) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> u(1.05f, 50.0f);
  for (int i = 0; i < 2000; ++i) {
    const float d = u(rng), r = 1.0f;
    const float h = quad_half_size(d, r);
    // The ray from the eye through the square's edge midpoint is tangent to the sphere.
    const float distance_to_line = d * h / std::sqrt(d * d + h * h);
    EXPECT_NEAR(distance_to_line, r, 2e-5f * d);
    const vec3 towards = random_unit(rng);
    const QuadAxes a = quad_axes(towards);
    EXPECT_NEAR(length3(a.right), 1.0f, 1e-6f);
    EXPECT_NEAR(length3(a.up), 1.0f, 1e-5f);
    EXPECT_NEAR(dot3(a.right, towards), 0.0f, 1e-6f);
    EXPECT_NEAR(dot3(a.up, towards), 0.0f, 1e-6f);
  }
  const QuadAxes straight_up = quad_axes(vec3(0, 1, 0));
  EXPECT_EQ(straight_up.right.x, 1.0f) << "the x axis where the usual right axis vanishes";
}

TEST(ImageAxes, APointOfTheViewsPlaneMapsIntoTheUnitSquareOverTheBoundingDisc) {
  const vec3 n = unit_or_zero(vec3(0.3f, 0.5f, -0.8f));
  const ImageAxes axes = image_axes(n);
  EXPECT_NEAR(dot3(axes.a, n), 0.0f, 1e-6f);
  EXPECT_NEAR(dot3(axes.b, n), 0.0f, 1e-6f);
  EXPECT_GT(axes.b.y, 0.0f) << "b points up the image";
  const vec2 centre = plane_uv(vec3(0, 0, 0), axes, 2.0f);
  EXPECT_EQ(centre.x, 0.5f);
  EXPECT_EQ(centre.y, 0.5f);
  const vec2 corner = plane_uv(axes.a * 2.0f + axes.b * 2.0f, axes, 2.0f);
  EXPECT_NEAR(corner.x, 1.0f, 1e-6f);
  EXPECT_NEAR(corner.y, 0.0f, 1e-6f);
  EXPECT_LT(plane_hit(vec3(0, 0, 5), vec3(1, 0, 0), vec3(0, 0, 1), 0.0f), 0.0f) << "a ray along the plane";
  EXPECT_EQ(plane_hit(vec3(0, 0, 5), vec3(0, 0, -1), vec3(0, 0, 1), 1.0f), 4.0f);
}

TEST(SlabMarch, EightPlanesFromSevenEighthsInFrontToSevenEighthsBehind) {
  EXPECT_EQ(slab_offset(0, 8.0f), 7.0f);
  EXPECT_EQ(slab_offset(3, 8.0f), 1.0f);
  EXPECT_EQ(slab_offset(7, 8.0f), -7.0f);
  // front 0.25, back 0.75 of R = 8: a surface from +4 to −4, thickened by R / 4 behind.
  struct Case {
    float offset;
    bool hit;
  };
  for (const Case c : {Case{4.0f, true}, Case{4.01f, false}, Case{-6.0f, true}, Case{-6.01f, false}, Case{0.0f, true}}) {
    EXPECT_EQ(slab_hit(c.offset, 0.25f, 0.75f, 8.0f), c.hit) << c.offset;
  }
  EXPECT_FALSE(slab_hit(0.0f, 1.0f, 1.0f, 8.0f)) << "an empty texel (front at the back)";
}

TEST(AtlasLevel, TheFootprintsLogClampedToTheLevelsAndHalfATexelThere) {
  struct Case {
    float footprint;
    std::uint32_t levels;
    float level;
  };
  for (const Case c : {Case{0.25f, 4, 0.0f}, Case{1.0f, 4, 0.0f}, Case{4.0f, 4, 2.0f}, Case{64.0f, 4, 3.0f},
                       Case{8.0f, 1, 0.0f}}) {
    EXPECT_EQ(atlas_level(c.footprint, c.levels), c.level) << c.footprint;
  }
  EXPECT_EQ(half_texel(64, 0.0f), 0.5f / 64.0f);
  EXPECT_EQ(half_texel(64, 1.5f), 0.5f / 16.0f) << "the coarser of the two levels blended";
}

TEST(Dot, AOnePixelObjectIsATwoPixelDiscAtThreeQuartersBrightness) {
  // 2 m across at 100 m, projection scale 1 (a 200 m high view there) and 100 pixels high: 1 pixel.
  EXPECT_EQ(dot_true_size(1.0f, 1.0f, 100.0f, 100.0f), 1.0f);
  struct Case {
    float true_size, radius, brightness;
  };
  for (const Case c : {Case{1.0f, 1.0f, 0.75f}, Case{0.5f, 1.0f, 0.1875f}, Case{2.0f, 1.0f, 1.0f},
                       Case{3.0f, 1.5f, 1.0f}, Case{9.0f, 2.0f, 1.0f}}) {
    EXPECT_EQ(dot_radius(c.true_size), c.radius) << c.true_size;
    EXPECT_NEAR(dot_brightness(c.true_size), c.brightness, 1e-6f) << c.true_size;
  }
  EXPECT_EQ(dot_coverage(1.0f, 0.0f), 1.0f);
  EXPECT_EQ(dot_coverage(1.0f, 1.25f), 0.25f);
  EXPECT_EQ(dot_coverage(1.0f, 1.5f), 0.0f);
  EXPECT_EQ(dot_radius(std::nanf("")), 1.0f) << "NaN takes the smallest disc";
}

}  // namespace
}  // namespace vey_shader_common
