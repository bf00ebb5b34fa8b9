// The overlay params of a view: relation styles with their flags, switches, the viewport in
// overlay pixels, the owner number, the animation time's cycle and the frustum planes.
#include "vey-render/src/overlay/params.hpp"

#include <gtest/gtest.h>

#include <numbers>

namespace vey_render::overlay {
namespace {

namespace vsc = vey_shader_common;

// The view sits off the target's origin and has a pixel scale of 2, so a test can tell scaled
// values from unscaled ones. The camera stands at the origin, and points with negative z lie ahead
// of it.
ParamsFrame frame_at(std::uint64_t tick, float fraction) {
  ParamsFrame f;
  f.rect = {100, 50, 640, 360};
  f.depth_rect = {0, 0, 320, 180};
  f.pixel_scale = 2.0f;
  f.time = view::RenderTime{tick, fraction};
  f.view_projection = vsc::View::make({0, 0, 0}, vsc::vec4(0, 0, 0, 1), 0, 0.0f, std::numbers::pi_v<float> / 2, 640, 360, 0.5f)
                          .view_projection;
  return f;
}

TEST(OverlayParams, StylesSwitchesAndViewportArePackedAsTheProgramsReadThem) {
  Overlays o;
  // The three booleans become the flag bits from bit 0 upwards: true, false, true gives 0b101
  // here, and the friendly style's false, true, false gives 0b010.
  o.own = {0x11223344u, 1.5f, true, false, true};
  o.friendly = {0x55667788u, 2.0f, false, true, false};
  o.enemy = {0x99AABBCCu, 3.0f, false, false, false};
  o.team = vey_protocol::Team::Bravo;
  o.class_icons = true;
  o.path_editing = true;
  o.leader_s = 4.0f;
  ParamsFrame f = frame_at(0, 0.0f);
  f.owner = 3;
  const OverlayParams p = overlay_params(o, f);
  EXPECT_EQ(p.styles[0].rgba, 0x11223344u);
  EXPECT_EQ(p.styles[0].flags, 0b101u);
  EXPECT_EQ(p.styles[1].flags, 0b010u);
  EXPECT_EQ(p.styles[2].width, 3.0f);
  // Bit 3 (8) stands for the leaders and comes from a set leader_s. Class icons and path editing
  // account for 1 and 4, and bit 1 stays clear.
  EXPECT_EQ(p.switches, 1u | 4u | 8u);
  EXPECT_EQ(p.leader_time, 4.0f);
  EXPECT_EQ(p.team, 1u);
  EXPECT_EQ(p.owner, 3);
  // The view's rect is divided by the pixel scale: 100/2, 50/2, 640/2, 360/2. The depth rect below
  // passes through undivided.
  EXPECT_EQ(p.viewport, (std::array<float, 4>{50, 25, 320, 180}));
  EXPECT_EQ(p.depth_rect, (std::array<float, 4>{0, 0, 320, 180}));
  EXPECT_EQ(p.pixel_scale, 2.0f);
  // Without a viewer's owner number no ship is own, and without leaders switch bit 3 is clear.
  Overlays none;
  const OverlayParams q = overlay_params(none, frame_at(0, 0.0f));
  EXPECT_EQ(q.owner, -1);
  EXPECT_EQ(q.switches, 0u);
  EXPECT_EQ(q.leader_time, 0.0f);
}

TEST(OverlayParams, TheAnimationTimeRestartsEvery1760Ticks) {
  struct Case {
    std::uint64_t tick;
    float fraction, seconds;
  };
  // A tick is 0.05 s, so 1759.5 ticks give 87.975 s, and tick 1760 counts as 0 again. The last
  // case needs the remainder taken on the integer: a float near 1.76 billion moves in steps of 128
  // and would lose the 20 ticks that make 1 s.
  for (const Case& c : {Case{0, 0.0f, 0.0f}, Case{1759, 0.5f, 87.975f}, Case{1760, 0.25f, 0.0125f},
                        Case{1760ull * 1000000 + 20, 0.0f, 1.0f}}) {
    EXPECT_FLOAT_EQ(overlay_params({}, frame_at(c.tick, c.fraction)).animation_time, c.seconds) << c.tick;
  }
}

TEST(OverlayParams, TheFrustumPlanesKeepAPointAheadInsideAndOneBehindOutside) {
  const OverlayParams p = overlay_params({}, frame_at(0, 0.0f));
  const auto side = [&](std::size_t i, vsc::vec3 at) {
    const auto& n = p.planes[i];
    return n[0] * at.x + n[1] * at.y + n[2] * at.z + n[3];
  };
  // A point is inside only if it lies on the positive side of all five planes, while one negative
  // side is enough to put it outside, hence the OR in the second loop.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_GT(side(i, {0, 0, -10}), 0.0f) << "plane " << i;
  bool outside = false;
  for (std::size_t i = 0; i < 5; ++i) outside = outside || side(i, {0, 0, 10}) < 0.0f;
  EXPECT_TRUE(outside);
}

}  // namespace
}  // namespace vey_render::overlay
