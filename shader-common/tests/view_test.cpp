/*
 * Checks the camera matrices and frustum planes, the placing of a ship along its motion segment,
 * and the parameter blocks built for the shaders. Views are made with simple angles so that matrix
 * entries and plane distances can be worked out by hand. The ship tests build a row with next_row,
 * then read it back at later ticks through ship_metres, ship_place and pose. The parameter tests
 * look at limits and at the raw order of words.
 */
#include "shader-common/src/view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace vey_shader_common {
namespace {

const vec4 identity(0, 0, 0, 1);

TEST(ViewMake, BuildsTheReversedDepthInfiniteProjection) {
  const View v = View::make({1, 2, 3}, identity, 77u, 0.25f, 1.5707964f, 1920.0f, 1080.0f, 0.5f);
  // The angle is vertical: its half is 45°, whose cotangent is 1, and x is further divided by the
  // aspect ratio, 1080 / 1920 = 0.5625.
  EXPECT_EQ(v.view_projection[0], vec4(0.5625f, 0, 0, 0));
  EXPECT_EQ(v.view_projection[1], vec4(0, 1, 0, 0));
  EXPECT_EQ(v.view_projection[2], vec4(0, 0, 0, -1));
  // Clip z is the constant 0.5 and clip w is -z, so depth is 0.5 over the distance: 1 at the near
  // plane, falling toward 0 far away.
  EXPECT_EQ(v.view_projection[3], vec4(0, 0, 0.5f, 0));
  EXPECT_EQ(v.projection_scale(), 1.0f);
  EXPECT_EQ(v.origin, (GridPos{1, 2, 3}));
  EXPECT_EQ(v.tick, 77u);
  EXPECT_EQ(v.fraction, 0.25f);
  EXPECT_EQ(v.viewport_reciprocal[1], 1.0f / 1080.0f);
  // The inverse undoes the projection.
  const vec4 p(0.3f, -0.2f, 1.0f, 1.0f);  // a clip-space point on the near plane (depth 1)
  vec4 back;
  // Matrices are indexed column first, so this is the product inverse × p written out by row. The
  // result still needs the division by w.
  for (int r = 0; r < 4; ++r) back[r] = v.inverse[0][r] * p.x + v.inverse[1][r] * p.y + v.inverse[2][r] * p.z + v.inverse[3][r] * p.w;
  EXPECT_NEAR(back.z / back.w, -0.5f, 1e-6f);
}

TEST(ViewMake, ProjectionScaleIsTheSameForEveryCameraRotation) {
  const float fov = 1.0f;
  const float want = std::cos(0.5f) / std::sin(0.5f);
  const vec4 rotations[] = {identity, vec4(0.70710677f, 0, 0, 0.70710677f), vec4(0.5f, 0.5f, 0.5f, 0.5f),
                            vec4(0.1f, -0.3f, 0.6f, 0.73484695f)};
  // Rotation spreads the scale over several matrix entries, so a reading of one entry alone would
  // hold only for the identity.
  for (const vec4& q : rotations) {
    const View v = View::make({}, q, 0, 0, fov, 1600.0f, 900.0f, 0.5f);
    EXPECT_NEAR(v.projection_scale(), want, 2e-6f) << q.x << " " << q.y << " " << q.z;
  }
}

TEST(Frustum, NearPlanePassesThroughTheNearPointAndEdgesHoldPoints) {
  const View v = View::make({}, identity, 0, 0, 1.5707964f, 1000.0f, 1000.0f, 0.5f);
  const Frustum f = Frustum::of(v.view_projection);
  // The distance is signed, with the inside of the view positive.
  auto distance = [](vec4 plane, vec3 p) { return (plane.x * p.x + plane.y * p.y) + plane.z * p.z + plane.w; };
  EXPECT_NEAR(distance(f.planes[4], vec3(0, 0, -0.5f)), 0.0f, 1e-7f);
  EXPECT_GT(distance(f.planes[4], vec3(0, 0, -1)), 0.0f);
  EXPECT_LT(distance(f.planes[4], vec3(0, 0, -0.4f)), 0.0f);
  // A 90° square view: (±z, ±z) at depth z lies on the side planes.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(distance(f.planes[i], vec3(0, 0, -10)), 7.0710678f, 1e-5f) << i;
  EXPECT_NEAR(distance(f.planes[0], vec3(-10, 0, -10)), 0.0f, 1e-5f);
  EXPECT_NEAR(distance(f.planes[3], vec3(0, 10, -10)), 0.0f, 1e-5f);
  EXPECT_LT(distance(f.planes[1], vec3(11, 0, -10)), 0.0f);
  // Unit normals are what make the plane equation give metres.
  for (const vec4& p : f.planes) EXPECT_NEAR(length3(vec3(p.x, p.y, p.z)), 1.0f, 1e-6f);
}

// The velocity of 640 is 10 m/s and the acceleration of 256 is 1 m/s². The start is 1000 grid
// steps along x, with no turn.
MotionSegment moving() { return MotionSegment{{{0, 0, 0}, 3u}, {1000, 0, 0}, {640, 0, 0}, {256, 0, 0}, {}, {}}; }

TEST(ShipPlacement, FollowsTheSegmentAndDecaysTheSmoothing) {
  // With no previous row there is nothing to smooth from, so the offset and its tick start at
  // zero.
  ShipRow row = next_row(std::nullopt, 100u, moving(), 7u, 9u, 0.0f, 100u);
  EXPECT_EQ(row.live, 1u);
  EXPECT_EQ(row.smoothing_tick, 0u);
  EXPECT_EQ(vec3_of(row.smoothing_offset), vec3(0));
  EXPECT_EQ(row.kind_word, 7u);
  EXPECT_EQ(row.identity_word, 9u);
  // 10 m/s and 1 m/s² for 1 s: 10.5 m.
  EXPECT_EQ(ship_metres(row, 120u, 0.0f), vec3(10.5f, 0, 0));
  // 19.5 ticks after the start at tick 100 is 0.975 s.
  const ShipPlace place = ship_place(row, 119u, 0.5f);
  EXPECT_EQ(place.grid, row.position);
  // The view origin lies 128 steps, or 1 m, behind the segment's start, which is the leading 1.0
  // below.
  const Pose p = pose(place, GridPos{1000 - 128, 0, 0});
  EXPECT_FLOAT_EQ(p.position[0], 1.0f + 9.75f + 0.5f * 0.975f * 0.975f);
  EXPECT_EQ(p.position[3], 1.0f);

  row.smoothing_tick = 110u;
  row.smoothing_fraction = 0.0f;
  row.smoothing_offset = float3_of(vec3(4, 0, -2));
  // Tick 110 is 0.5 s in, so the segment alone gives 5.125 m. At its own tick the offset is
  // subtracted in full.
  const vec3 segment_only = vec3(float(10.0 * 0.5 + 0.5 * 0.25), 0, 0);
  EXPECT_EQ(ship_metres(row, 110u, 0.0f), segment_only - vec3(4, 0, -2));
  const vec3 later = ship_metres(row, 113u, 0.0f);  // 0.15 s later: 1/e of the offset is left
  EXPECT_NEAR(later.z, 2.0f / std::exp(1.0f), 1e-6f);
}

TEST(ShipPlacement, NextRowContinuesFromTheDrawnPlaceUnlessTheJumpIsTooLong) {
  // A ship drawn at rest, then corrected along x.
  MotionSegment resting = moving();
  resting.velocity = {};
  resting.acceleration = {};
  const ShipRow previous = next_row(std::nullopt, 0u, resting, 0u, 0u, 0.0f, 0u);
  // The two corrections lie on either side of the longest jump that is smoothed: 250 m is still
  // blended, 251 m is not.
  for (float correction : {250.0f, 251.0f}) {
    MotionSegment corrected = resting;
    corrected.position.x += int(correction * 128.0f);
    const ShipRow row = next_row(previous, 40u, corrected, 0u, 0u, 0.5f, 40u);
    const vec3 drawn_before = ship_metres(previous, 40u, 0.5f);
    const vec3 drawn_now = ship_metres(row, 40u, 0.5f);
    if (correction <= 250.0f) {
      EXPECT_EQ(row.smoothing_tick, 40u);
      EXPECT_EQ(row.smoothing_fraction, 0.5f);
      // Drawn exactly where it was: the new grid position plus the displacement less the offset.
      EXPECT_NEAR(drawn_now.x + correction, drawn_before.x, 1e-3f);
      EXPECT_NEAR(length3(vec3_of(row.smoothing_offset)), correction, 1e-3f);
    } else {
      // A zero offset draws the ship at its corrected place at once.
      EXPECT_EQ(row.smoothing_tick, 0u);
      EXPECT_EQ(vec3_of(row.smoothing_offset), vec3(0));
    }
  }
}

TEST(Params, CountsWordsAndLimits) {
  const View v = View::make({}, identity, 0, 0, 1.0f, 800.0f, 400.0f, 0.5f);
  const CullParams c = CullParams::make(v, 100, 0, 29, 5u, 2.5f, 6u);
  // 100 + 0 + 29 = 129 rows in groups of 64 need two full groups and one partly filled.
  EXPECT_EQ(c.workgroups, 2u + 1u);
  EXPECT_EQ(c.height_factor, 0.01f);
  EXPECT_EQ(c.viewport_height, 400.0f);
  EXPECT_EQ(c.guard[0], 0xFFFFFFFFu);
  EXPECT_EQ(c.guard[1], 0xFFFFFFFFu);
  EXPECT_EQ(c.reserved[3], 0u);
  // Planes are stored four floats each, so 16 to 19 hold plane 4, the near plane.
  EXPECT_EQ(c.frustum[16], 0.0f);
  EXPECT_EQ(c.frustum[18], -1.0f);  // the near plane's normal looks down −z
  // The row sum would wrap past 2^32. It stops at the largest uint instead, and that in groups of
  // 64, rounded up, is 2^26.
  EXPECT_EQ(CullParams::make(v, 0xFFFFFFF0u, 0x20u, 5u, 0, 0, 0).workgroups, 67108864u);  // saturates
  EXPECT_EQ(CullParams::make(v, 0, 0, 0, 0, 0, 0).workgroups, 0u);

  // Every word in record order: the counts land in their named places whatever order a caller
  // lists them in, and the light block follows the viewport origin bit for bit.
  std::array<uint, 36> block{};
  // Distinct words show up any that are moved, dropped or doubled.
  for (uint i = 0; i < 36; ++i) block[i] = 0xA0000000u + i;
  const LightParams l = LightParams::make(
      {.light_cap = 5000, .ship_rows = 1, .missile_rows = 2, .ship_and_placed_rows = 3, .firing_rows = 4}, 0.5f, 0.25f,
      block);
  std::array<uint, 44> words{};
  std::memcpy(words.data(), &l, sizeof(l));
  // The light cap of 5000 is held to 2048, while 256 below passes unchanged.
  const std::array<uint, 8> head{2048u, 1u, 2u, 3u, 4u, 0u, std::bit_cast<uint>(0.5f), std::bit_cast<uint>(0.25f)};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), words.begin()));
  EXPECT_TRUE(std::equal(block.begin(), block.end(), words.begin() + 8));
  EXPECT_EQ(LightParams::make({.light_cap = 256}, 0, 0, block).light_count, 256u);

  // Lengths are in grid steps and held to 1 to 2^30 - 1, so 2 m becomes 256. NaN takes the upper
  // end.
  EXPECT_EQ(RockParams::make(0.0f, 1e9f, 3.5f).length_a, 1);
  EXPECT_EQ(RockParams::make(0.0f, 1e9f, 3.5f).length_b, 1073741823);
  EXPECT_EQ(RockParams::make(std::nanf(""), 2.0f, 3.5f).length_a, 1073741823);
  EXPECT_EQ(RockParams::make(1.0f, 2.0f, 3.5f).length_b, 256);
  EXPECT_EQ(RockParams::make(1.0f, 2.0f, 3.5f).value, 3.5f);

  const NearWords n = NearWords::make(42u, 0.5f, 1.5f);
  EXPECT_EQ(n.first, 42u);
  // The two fractions take 7 bits each, the first in the low bits. A value of 1.5 is held at 127
  // and -3 at 0, so neither spills into the other field.
  EXPECT_EQ(n.fields, 64u | (127u << 7));
  EXPECT_EQ(NearWords::make(0u, -3.0f, 1.0f).fields, 127u << 7);

  // Zero stays zero here, where taking one from an unsigned zero would wrap.
  EXPECT_EQ(coarsest_mesh(0), 0u);
  EXPECT_EQ(coarsest_mesh(4), 3u);
  EXPECT_EQ(dot_tier(4), 3u);
}

}  // namespace
}  // namespace vey_shader_common
