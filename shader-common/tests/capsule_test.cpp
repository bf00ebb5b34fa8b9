// What a beam draws and how a capsule shades a fragment, against figures worked out by hand from
// the capsule rules: a camera at the origin looking along −z, 1280 × 720 pixels, a vertical field
// of view of 1.2 rad, so one pixel at 100 m is 100 / (cot 0.6 × 360) = 0.19004 m.
#include "shader-common/src/capsule.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "shader-common/src/lights.hpp"

namespace vey_shader_common {
namespace {

const View kEyeView = View::make({0, 0, 0}, vec4(0, 0, 0, 1), 100, 0.0f, 1.2f, 1280.0f, 720.0f, 0.5f);
constexpr float kPixelAt100 = 100.0f / (1.4616959f * 360.0f);  // cot(0.6) = 1.4616959
constexpr float kNoDepth = 3.4028235e38f;

// Across the view at 100 m: tail 10 m left, head 10 m right, radius 1 m, red at the tail, blue at
// the head.
Capsule across(float radius = 1.0f) {
  Capsule c = no_capsule();
  c.drawn = true;
  c.tail = vec3(-10, 0, -100);
  c.head = vec3(10, 0, -100);
  c.tail_radius = c.head_radius = radius;
  c.tail_colour = vec3(1, 0, 0);
  c.head_colour = vec3(0, 0, 1);
  return c;
}

TEST(Capsule, APixelsWorldSizeGrowsWithDistance) {
  EXPECT_NEAR(view_pixel_size(kEyeView, 100.0f), kPixelAt100, 1e-6f);
  EXPECT_NEAR(view_pixel_size(kEyeView, 0.0f), 0.001f / (1.4616959f * 360.0f), 1e-10f) << "at least 0.001 m";
  EXPECT_NEAR(view_planar_distance(kEyeView, vec3(3, 4, -100)), 100.0f, 1e-3f);
  EXPECT_EQ(view_planar_distance(kEyeView, vec3(0, 0, 5)), kNoDepth) << "behind the eye";
}

// Across the view the quad's corners step (R + 1) pixels out along and across the segment: R =
// 1 m over a pixel of 0.19099 m at the ends' 100.4988 m, so 1.19099 m.
TEST(Capsule, TheQuadsCornersStepOutAlongAndAcrossByTheRadiusInPixelsPlusOne) {
  const float pixel = 100.4988f / (1.4616959f * 360.0f);
  const float step = (1.0f / pixel + 1.0f) * pixel;
  const vec3 corners[4] = {vec3(-10 - step, -step, -100), vec3(10 + step, -step, -100), vec3(-10 - step, step, -100),
                           vec3(10 + step, step, -100)};
  const uint order[6] = {0, 1, 2, 2, 1, 3};
  for (uint vertex = 0; vertex < 12; ++vertex) {
    const vec3 p = capsule_corner(kEyeView, across(), 0.75f, vertex);
    const vec3 want = corners[order[vertex % 6]];
    EXPECT_NEAR(p.x, want.x, 1e-4f) << "vertex " << vertex;
    EXPECT_NEAR(p.y, want.y, 1e-4f) << "vertex " << vertex;
    EXPECT_NEAR(p.z, want.z, 1e-4f) << "vertex " << vertex;
  }
  // Nearly along the ray the side falls back to the ray's fixed perpendicular (+x here).
  Capsule end_on = across();
  end_on.tail = vec3(0, 0, -100), end_on.head = vec3(0, 0, -110);
  const vec3 tail_corner = capsule_corner(kEyeView, end_on, 0.75f, 2);
  EXPECT_GT(tail_corner.x, 1.0f);
  EXPECT_NEAR(tail_corner.y, 0.0f, 1e-6f);
}

TEST(Capsule, AFragmentIsLitByItsDistanceFromTheSegmentAndMixesTheEndsColours) {
  struct Case {
    vec3 position;
    bool drawn;
    float lambda;
    float falloff;
  };
  const Case cases[] = {
      {vec3(0, 0, -100), true, 0.5f, 1.0f},      // on the axis, halfway
      {vec3(5, 0, -100), true, 0.75f, 1.0f},     // three quarters of the way to the head
      {vec3(0, 0.5f, -100), true, 0.5f, 0.5f},   // q = 0.5: smoothstep gives 0.5
      {vec3(0, 1.2f, -100), false, 0.0f, 0.0f},  // more than half a pixel outside the radius
      {vec3(20, 0, -100), false, 0.0f, 0.0f},    // beyond the head's cap
  };
  for (const Case& c : cases) {
    const CapsuleFragment f = capsule_fragment(kEyeView, c.position, across(), 0.75f, kNoDepth);
    ASSERT_EQ(f.drawn, c.drawn) << c.position.x << ", " << c.position.y;
    if (!c.drawn) continue;
    EXPECT_NEAR(f.lambda, c.lambda, 1e-4f);
    EXPECT_NEAR(f.falloff, c.falloff, 2e-3f);
    EXPECT_EQ(f.coverage, 1.0f);
    EXPECT_EQ(f.energy, 1.0f);
    EXPECT_NEAR(f.colour.x, 1.0f - c.lambda, 1e-4f);
    EXPECT_NEAR(f.colour.z, c.lambda, 1e-4f);
  }
  // The edge: ρ = R gives half a pixel's coverage.
  const CapsuleFragment edge = capsule_fragment(kEyeView, vec3(0, 1.0f, -100), across(), 0.75f, kNoDepth);
  ASSERT_TRUE(edge.drawn);
  EXPECT_NEAR(edge.coverage, 0.5f, 2e-3f);
}

TEST(Capsule, AThinnerCapsuleIsWidenedToItsLeastRadiusInPixelsAndDimmedByRToR) {
  const float least = 0.75f * kPixelAt100;
  const CapsuleFragment f = capsule_fragment(kEyeView, vec3(0, 0, -100), across(0.01f), 0.75f, kNoDepth);
  ASSERT_TRUE(f.drawn);
  EXPECT_NEAR(f.energy, 0.01f / least, 1e-4f);
  const CapsuleFragment out = capsule_fragment(kEyeView, vec3(0, least * 0.5f, -100), across(0.01f), 0.75f, kNoDepth);
  ASSERT_TRUE(out.drawn) << "inside the widened radius";
  EXPECT_NEAR(out.falloff, 0.5f, 1e-2f);
}

TEST(Capsule, AFragmentBehindThePlanarDepthBeyondItsMarginIsDiscarded) {
  // At 100 m the margin is min(0.1 m, 0.5 m).
  const std::pair<float, bool> cases[] = {{50.0f, false}, {99.85f, false}, {99.95f, true}, {kNoDepth, true}};
  for (const auto& [depth, drawn] : cases)
    EXPECT_EQ(capsule_fragment(kEyeView, vec3(0, 0, -100), across(), 0.75f, depth).drawn, drawn) << depth;
}

// A beam started at tick 100 + 0.5 lives 0.12 s with the default looks: drawn from its start to
// the end of its life, fading from colour × brightness to 0, and not before it starts.
TEST(BeamCapsule, ABeamDrawsFromItsStartForItsLifeCutAtItsReach) {
  LightTarget target = no_target();
  target.valid = true;
  target.pose.position[2] = -400, target.pose.position[3] = 1;
  BeamEntry b{};
  b.tick = 100, b.tick_fraction = 0.5f, b.hit = 1, b.drawn_fraction = 1.0f;
  b.mount_offset = float3_of(vec3(0, 0, -2));
  const Pose shooter{{0, 0, 0, 1}, {0, 0, 0, 1}};
  EffectParams e{};
  const auto at_byte = [&](int byte, float v) { e.tuning[byte / 16][byte % 16 / 4] = v; };
  at_byte(52, 12.0f), at_byte(56, 0.12f), at_byte(60, 1.25f);
  at_byte(64, 0.55f), at_byte(68, 0.85f), at_byte(72, 1.0f);
  at_byte(76, 1.5f), at_byte(80, 1.2f), at_byte(84, 10.0f);
  struct Case {
    uint tick;
    float fraction;
    bool drawn;
    float fade;  // 1 − age / life
  };
  const Case cases[] = {{100, 0.25f, false, 0}, {100, 0.5f, true, 1.0f}, {101, 0.5f, true, 1.0f - 0.05f / 0.12f},
                        {102, 0.875f, true, 1.0f - 0.11875f / 0.12f}, {102, 0.95f, false, 0}, {99, 0.9f, false, 0}};
  for (const Case& c : cases) {
    e.tick = c.tick, e.fraction = c.fraction;
    const Capsule capsule = beam_capsule(b, true, shooter, target, e);
    ASSERT_EQ(capsule.drawn, c.drawn) << c.tick << " + " << c.fraction;
    if (!c.drawn) continue;
    EXPECT_EQ(capsule.tail, vec3(0, 0, -2));
    EXPECT_EQ(capsule.head, vec3(0, 0, -400)) << "an unshielded target is hit at its centre";
    EXPECT_EQ(capsule.tail_radius, 1.25f);
    EXPECT_EQ(capsule.head_radius, 1.25f);
    EXPECT_NEAR(capsule.head_colour.x, 0.55f * 12.0f * c.fade, 1e-4f);
    EXPECT_NEAR(capsule.tail_colour.y, 0.85f * 12.0f * c.fade, 1e-4f);
  }
  e.tick = 100, e.fraction = 0.5f;
  b.drawn_fraction = 0.25f;  // stopped by another ship's shield a quarter of the way
  EXPECT_EQ(beam_capsule(b, true, shooter, target, e).head, vec3(0, 0, -2 - 398 * 0.25f));
  EXPECT_FALSE(beam_capsule(b, false, shooter, target, e).drawn) << "no shooter";
  EXPECT_FALSE(beam_capsule(b, true, shooter, no_target(), e).drawn) << "no target";
}

}  // namespace
}  // namespace vey_shader_common
