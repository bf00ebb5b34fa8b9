// The camera rig: its input by event kind, the held pan keys, following, the lag and its decay,
// and the frame's screen lines against a float32 model in Python written from their definition.
#include "vey-client/src/play/ui/camera/rig.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "vey-common/tests/helpers/test_paths.hpp"

namespace vey_client::play::ui::camera {
namespace {

using vey_shader_common::GridPos;
using vey_shader_common::vec3;
namespace input = pass;

constexpr float kWidth = 1280.0f;
constexpr float kHeight = 800.0f;
const GridPos kHome{1000 * 128, 0, -500 * 128};

settings::UiSettings smoothing(float seconds) {
  settings::UiSettings s;
  s.smoothing = seconds;
  return s;
}

// A rig that has taken one frame, so that it knows its viewport.
CameraRig framed(GridPos focus = kHome, float tau = 0.08f) {
  CameraRig rig = CameraRig::placed_at(focus);
  (void)rig.step(std::nullopt, smoothing(tau), 0.0f, kWidth, kHeight);
  return rig;
}

Press pressed_at(float x, float y, std::uint8_t kind = kPressedNothing) {
  return Press{.kind = kind, .left = true, .press_x = x, .press_y = y, .x = x, .y = y, .alt = false};
}

vec3 moved_m(GridPos from, GridPos to) { return offset_m(from, to); }

// Turns the rig to about `yaw` (and `pitch`) with a middle drag.
void turn_to(CameraRig& rig, float yaw, std::optional<float> pitch = std::nullopt) {
  std::optional<DragAnchor> anchor;
  const Press press{};
  ASSERT_TRUE(rig.input(input::ButtonChanged{2, 2, true}, press, anchor));
  const float dy = pitch ? (*pitch - rig.pitch()) / 0.006f : 0.0f;
  ASSERT_TRUE(rig.input(input::RawMotion{(yaw - rig.yaw()) / 0.006f, dy}, press, anchor));
  ASSERT_TRUE(rig.input(input::ButtonChanged{2, 2, false}, press, anchor));
  ASSERT_FALSE(anchor.has_value());
}

TEST(CameraRig, StartsFreeLookingAtItsPlaceFromAfar) {
  const CameraRig rig = CameraRig::placed_at(kHome);
  EXPECT_EQ(rig.follow_state(), Follow::Free);
  EXPECT_EQ(rig.focus(), kHome);
  EXPECT_EQ(rig.distance_m(), 19000.0f);
  EXPECT_FLOAT_EQ(rig.yaw() * 57.29578f, -153.0f);
  EXPECT_EQ(rig.pitch(), 0.72f);
  EXPECT_EQ(rig.lag(), CameraRig::Lag{});
  const auto pose = rig.pose();
  EXPECT_EQ(pose.orbiting, 1u);
  EXPECT_EQ(pose.eye, *vey_render::view::orbit_eye(kHome, 19000.0f, rig.yaw(), rig.pitch()));
}

// A left drag pans only beyond 4 px from the press, then by the whole way from the press place:
// the ground follows the pointer, at the true distance's metres per pixel.
TEST(CameraRig, ALeftDragPansOnlyBeyondTheThreshold) {
  struct Case {
    float dx;
    bool pans;
  };
  for (const Case c : {Case{4.0f, false}, Case{4.01f, true}}) {
    SCOPED_TRACE(c.dx);
    CameraRig rig = framed();
    std::optional<DragAnchor> anchor;
    const Press press = pressed_at(300, 200);
    EXPECT_FALSE(rig.input(input::ButtonChanged{0, 1, true}, press, anchor)) << "a left press is the frame's";
    EXPECT_TRUE(rig.armed());
    Press now = press;
    now.x += c.dx;
    EXPECT_EQ(rig.input(input::PointerMoved{now.x, now.y}, now, anchor), c.pans);
    if (!c.pans) {
      EXPECT_EQ(rig.focus(), kHome);
      EXPECT_FALSE(anchor.has_value());
      continue;
    }
    ASSERT_TRUE(anchor.has_value());
    EXPECT_EQ(*anchor, (DragAnchor{300 + c.dx, 200, DragAnchor::Kind::Panning}));
    EXPECT_FALSE(rig.armed());
    // m = 19000 / (0.5 × 800 × cot 25°); the focus goes left along (cos yaw, 0, sin yaw).
    const double m = 19000.0 / (0.5 * 800.0 / std::tan(25.0 * 3.14159265358979 / 180.0));
    const vec3 moved = moved_m(kHome, rig.focus());
    EXPECT_NEAR(moved.x, -c.dx * m * std::cos(double(rig.yaw())), 0.02);
    EXPECT_EQ(moved.y, 0.0f);
    EXPECT_NEAR(moved.z, -c.dx * m * std::sin(double(rig.yaw())), 0.02);
    EXPECT_EQ(rig.follow_state(), Follow::Free);
    // A middle press while the pan holds the pointer is taken and changes nothing; the left
    // release ends the pan.
    const GridPos focus = rig.focus();
    EXPECT_TRUE(rig.input(input::ButtonChanged{2, 2, true}, now, anchor));
    EXPECT_EQ(anchor->kind, DragAnchor::Kind::Panning);
    EXPECT_EQ(rig.focus(), focus);
    EXPECT_TRUE(rig.input(input::ButtonChanged{0, 1, false}, now, anchor));
    EXPECT_FALSE(anchor.has_value());
  }
}

TEST(CameraRig, APressOnAWaypointNeverArmsThePan) {
  CameraRig rig = framed();
  std::optional<DragAnchor> anchor;
  Press press = pressed_at(300, 200, /*kind: a waypoint handle*/ 0);
  EXPECT_FALSE(rig.input(input::ButtonChanged{0, 1, true}, press, anchor));
  EXPECT_FALSE(rig.armed());
  press.x += 50;
  EXPECT_FALSE(rig.input(input::PointerMoved{press.x, press.y}, press, anchor)) << "the drag is the waypoint's";
  EXPECT_EQ(rig.focus(), kHome);
  EXPECT_FALSE(anchor.has_value());
}

// A middle drag turns by 0.006 rad a pixel of raw motion; the anchor wraps inside the viewport.
TEST(CameraRig, AMiddleDragTurnsAndItsAnchorWrapsInTheViewport) {
  CameraRig rig = framed();
  std::optional<DragAnchor> anchor;
  Press press{};
  press.x = 1270;
  press.y = 5;
  EXPECT_TRUE(rig.input(input::ButtonChanged{2, 2, true}, press, anchor));
  ASSERT_EQ(anchor, (DragAnchor{1270, 5, DragAnchor::Kind::Rotating}));
  const float yaw = rig.yaw();
  EXPECT_TRUE(rig.input(input::RawMotion{20.0f, -15.0f}, press, anchor));
  EXPECT_EQ(*anchor, (DragAnchor{10, 790, DragAnchor::Kind::Rotating}));
  EXPECT_FLOAT_EQ(rig.yaw(), yaw + 0.12f);
  EXPECT_FLOAT_EQ(rig.pitch(), 0.72f - 0.09f);
  EXPECT_FALSE(rig.input(input::ButtonChanged{0, 1, false}, press, anchor)) << "a left release ends no turn";
  EXPECT_TRUE(rig.input(input::ButtonChanged{2, 2, false}, press, anchor));
  EXPECT_FALSE(anchor.has_value());
  EXPECT_FALSE(rig.input(input::RawMotion{5.0f, 5.0f}, press, anchor)) << "no drag, no turn";
}

// 100 m from the grid's +x edge the start pose's eye (6.5 km toward +x) cannot be placed: a turn, a
// zoom or a pan whose eye stays off the grid changes nothing.
TEST(CameraRig, AMoveWhoseEyeWouldLeaveTheGridChangesNothing) {
  const GridPos edge{vey_shader_common::kGridLimit - 128 * 100, 0, 0};
  CameraRig rig = framed(edge);
  ASSERT_EQ(rig.pose().orbiting, 0u);
  std::optional<DragAnchor> anchor;
  const Press press{};
  ASSERT_TRUE(rig.input(input::ButtonChanged{2, 2, true}, press, anchor));
  EXPECT_TRUE(rig.input(input::RawMotion{10.0f, 10.0f}, press, anchor));
  EXPECT_TRUE(rig.input(input::Scrolled{-2.0f}, press, anchor));
  rig.pan(vec3(-10.0f, 0.0f, 0.0f));
  EXPECT_EQ(rig.yaw(), CameraRig::placed_at(edge).yaw());
  EXPECT_EQ(rig.pitch(), 0.72f);
  EXPECT_EQ(rig.distance_m(), 19000.0f);
  EXPECT_EQ(rig.focus(), edge);
  EXPECT_EQ(rig.lag(), CameraRig::Lag{});
}

TEST(CameraRig, ScrollingZoomsWithinItsLimits) {
  struct Case {
    float from_m;
    float lines;
    float want_m;
  };
  for (const Case c : {Case{1000, 1, 860.70796f}, Case{200, 1, 200}, Case{300000, -10, 400000}}) {
    SCOPED_TRACE(c.from_m);
    CameraRig rig = framed();
    std::optional<DragAnchor> anchor;
    if (c.from_m < rig.distance_m()) rig.frame_on(kHome, c.from_m);
    while (rig.distance_m() < c.from_m) (void)rig.input(input::Scrolled{-1}, Press{}, anchor);
    if (c.from_m == 300000) {  // scrolled out past it: come back to exactly 300 km
      rig.frame_on(kHome, 300000);
    }
    ASSERT_EQ(rig.distance_m(), c.from_m);
    EXPECT_TRUE(rig.input(input::Scrolled{c.lines}, Press{}, anchor));
    EXPECT_NEAR(rig.distance_m(), c.want_m, 0.01f);
  }
}

TEST(CameraRig, FramingNeverMovesOut) {
  struct Case {
    float asked_m;
    float want_m;
  };
  for (const Case c : {Case{500, 300}, Case{50, 200}, Case{250, 250}, Case{NAN, 300}}) {
    CameraRig rig = framed();
    rig.frame_on(kHome, 300);
    ASSERT_EQ(rig.distance_m(), 300.0f);
    const GridPos place{kHome.x + 128 * 40, kHome.y, kHome.z};
    rig.frame_on(place, c.asked_m);
    EXPECT_EQ(rig.distance_m(), c.want_m) << c.asked_m;
    EXPECT_EQ(rig.focus(), place);
    EXPECT_EQ(rig.follow_state(), Follow::Free);
  }
}

TEST(CameraRig, HeldPanKeysMoveAlongTheLevelAxesOfTheYaw) {
  CameraRig rig = framed();
  turn_to(rig, 0.0f);
  ASSERT_NEAR(rig.yaw(), 0.0f, 1e-5f);
  std::optional<DragAnchor> anchor;
  EXPECT_TRUE(rig.input(input::KeyChanged{keys::KeyCode::ArrowUp, true}, Press{}, anchor));
  EXPECT_TRUE(rig.input(input::KeyChanged{keys::KeyCode::ArrowRight, true}, Press{}, anchor));
  EXPECT_FALSE(rig.input(input::KeyChanged{keys::KeyCode::KeyW, true}, Press{}, anchor));
  const GridPos before = rig.focus();
  (void)rig.step(std::nullopt, smoothing(0.08f), 0.1f, kWidth, kHeight);
  const vec3 moved = moved_m(before, rig.focus());
  const float length = std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z);
  EXPECT_NEAR(length, 0.9f * 19000.0f * 0.1f, 0.02f);
  EXPECT_NEAR(moved.x / length, 0.7071f, 1e-4f);
  EXPECT_EQ(moved.y, 0.0f);
  EXPECT_NEAR(moved.z / length, -0.7071f, 1e-4f);

  // ArrowUp with ArrowDown (and ArrowRight let go) moves nothing.
  EXPECT_TRUE(rig.input(input::KeyChanged{keys::KeyCode::ArrowRight, false}, Press{}, anchor));
  EXPECT_TRUE(rig.input(input::KeyChanged{keys::KeyCode::ArrowDown, true}, Press{}, anchor));
  rig.follow(Followed{}, std::nullopt);
  const GridPos held = rig.focus();
  (void)rig.step(kHome, smoothing(0.08f), 0.0f, kWidth, kHeight);
  EXPECT_EQ(rig.focus(), held);
  EXPECT_EQ(rig.follow_state(), Follow::Following) << "no pan, so the rig keeps following";

  // Losing the focus lets go of every key.
  EXPECT_FALSE(rig.input(input::FocusChanged{false}, Press{}, anchor));
  EXPECT_EQ(rig.held_keys(), 0);
}

TEST(CameraRig, TheLagShowsMovesGraduallyUnlessThereIsNoSmoothing) {
  // No smoothing: a zoom shows at once.
  {
    CameraRig rig = framed(kHome, 0.0f);
    std::optional<DragAnchor> anchor;
    (void)rig.input(input::Scrolled{3}, Press{}, anchor);
    (void)rig.step(std::nullopt, smoothing(0.0f), 0.0f, kWidth, kHeight);
    EXPECT_EQ(rig.lag(), CameraRig::Lag{});
    EXPECT_EQ(rig.pose().distance_m, rig.distance_m());
  }
  // Smoothing: the shown distance starts where it was; dt = 0 keeps the lag; a frame decays it by e^(−dt/τ).
  CameraRig rig = framed();
  std::optional<DragAnchor> anchor;
  (void)rig.input(input::Scrolled{3}, Press{}, anchor);
  EXPECT_NEAR(rig.pose().distance_m, 19000.0f, 0.05f);
  const CameraRig::Lag lag = rig.lag();
  EXPECT_FLOAT_EQ(lag.distance, 0.45f);
  (void)rig.step(std::nullopt, smoothing(0.08f), 0.0f, kWidth, kHeight);
  EXPECT_EQ(rig.lag(), lag);
  (void)rig.step(std::nullopt, smoothing(0.08f), 0.016f, kWidth, kHeight);
  EXPECT_FLOAT_EQ(rig.lag().distance, 0.45f * std::exp(-0.2f));
  // The lag snaps to 0 once it is below 1e-4.
  for (int i = 0; i < 100 && rig.lag().distance != 0.0f; ++i) (void)rig.step(std::nullopt, smoothing(0.08f), 0.016f, kWidth, kHeight);
  EXPECT_EQ(rig.lag().distance, 0.0f);
  EXPECT_EQ(rig.pose().distance_m, rig.distance_m());
}

TEST(CameraRig, AFocusOffsetBelowATenThousandthOfTheShownDistanceSnaps) {
  struct Case {
    int steps;
    bool snaps;
  };
  // At 200 m the threshold is 0.02 m: one frame of e^(−0.2) leaves 4/128 × 0.8187 = 0.0256 m (kept)
  // or 3/128 × 0.8187 = 0.0192 m (snapped).
  for (const Case c : {Case{4, false}, Case{3, true}}) {
    CameraRig rig = framed(kHome, 0.08f);
    rig.frame_on(kHome, 200);
    for (int i = 0; i < 200 && rig.lag() != CameraRig::Lag{}; ++i) {
      (void)rig.step(std::nullopt, smoothing(0.08f), 0.016f, kWidth, kHeight);
    }
    ASSERT_EQ(rig.lag(), CameraRig::Lag{});
    rig.pan(vec3(float(c.steps) / 128.0f, 0.0f, 0.0f));
    ASSERT_EQ(rig.lag().focus_m.x, float(-c.steps) / 128.0f);
    (void)rig.step(std::nullopt, smoothing(0.08f), 0.016f, kWidth, kHeight);
    EXPECT_EQ(rig.lag().focus_m.x == 0.0f, c.snaps) << c.steps;
  }
}

TEST(CameraRig, FollowingGlidesTowardTheTargetAndEasesTheDistance) {
  CameraRig rig = framed();
  rig.follow(Followed{Followed::Kind::Ship, 0, 7}, 600.0f);
  EXPECT_EQ(rig.follow_state(), Follow::Easing);
  const GridPos target{kHome.x + 128 * 1000, kHome.y, kHome.z};
  (void)rig.step(target, smoothing(0.08f), 0.1f, kWidth, kHeight);
  const float a = 1.0f - std::exp(-1.0f);
  EXPECT_NEAR(moved_m(kHome, rig.focus()).x, a * 1000.0f, 0.01f);
  EXPECT_NEAR(rig.distance_m(), 19000.0f * std::exp(a * std::log(600.0f / 19000.0f)), 0.5f);
  EXPECT_EQ(rig.lag(), CameraRig::Lag{}) << "following adds no lag";
  // A scroll keeps following but stops the easing; a frame without a target frees the rig.
  std::optional<DragAnchor> anchor;
  (void)rig.input(input::Scrolled{1}, Press{}, anchor);
  EXPECT_EQ(rig.follow_state(), Follow::Following);
  (void)rig.step(std::nullopt, smoothing(0.08f), 0.1f, kWidth, kHeight);
  EXPECT_EQ(rig.follow_state(), Follow::Free);
}

// However the input comes, the pitch stays within ±1.53 and the distance within 200 m … 400 km.
TEST(CameraRig, RandomInputKeepsPitchAndDistanceInRange) {
  std::mt19937 random(48);
  std::uniform_real_distribution<float> motion(-400.0f, 400.0f);
  std::uniform_real_distribution<float> lines(-30.0f, 30.0f);
  std::uniform_int_distribution<int> kind(0, 5);
  CameraRig rig = framed();
  std::optional<DragAnchor> anchor;
  Press press{};
  for (int i = 0; i < 4000; ++i) {
    switch (kind(random)) {
      case 0: (void)rig.input(input::ButtonChanged{2, 2, !anchor.has_value()}, press, anchor); break;
      case 1:
      case 2: (void)rig.input(input::RawMotion{motion(random), motion(random)}, press, anchor); break;
      case 3: (void)rig.input(input::Scrolled{lines(random)}, press, anchor); break;
      case 4: rig.frame_on(kHome, motion(random) * 1000.0f); break;
      default: (void)rig.step(kHome, smoothing(0.08f), 0.016f, kWidth, kHeight); break;
    }
    ASSERT_GE(rig.pitch(), -1.53f);
    ASSERT_LE(rig.pitch(), 1.53f);
    ASSERT_GE(rig.distance_m(), 200.0f);
    ASSERT_LE(rig.distance_m(), 400000.0f);
    if (anchor) {
      ASSERT_GE(anchor->x, 0.0f);
      ASSERT_LT(anchor->x, kWidth);
      ASSERT_GE(anchor->y, 0.0f);
      ASSERT_LT(anchor->y, kHeight);
    }
  }
}

// A segment wholly behind the near plane has no screen line; one that crosses it is cut where w
// equals the near value.
TEST(CameraRig, ScreenLinesAreCutAtTheNearPlane) {
  CameraRig rig = framed(kHome, 0.0f);
  turn_to(rig, 0.0f, 0.0f);
  ASSERT_NEAR(rig.pitch(), 0.0f, 1e-5f);
  const Projection p = rig.step(std::nullopt, smoothing(0.0f), 0.0f, kWidth, kHeight);
  // Looking along −z: a point `ahead_m` in front of the eye and `side_m` to its right.
  const auto at = [&](float ahead_m, float side_m) {
    return GridPos{p.pose.eye.x + int(side_m * 128), p.pose.eye.y, p.pose.eye.z - int(ahead_m * 128)};
  };
  EXPECT_FALSE(p.screen_line(at(-10, 0), at(0.4f, 3)).has_value()) << "both ends nearer than 0.5 m";
  const auto cut = p.screen_line(at(-10, 2), at(100, 2));
  ASSERT_TRUE(cut.has_value());
  const auto from_near = p.screen_line(at(0.5f, 2), at(100, 2));
  ASSERT_TRUE(from_near.has_value());
  EXPECT_NEAR(cut->first.x, from_near->first.x, 1.0f) << "the cut end lies where the segment meets w = 0.5";
  EXPECT_NEAR(cut->first.y, from_near->first.y, 1.0f);
  EXPECT_EQ(cut->second, from_near->second);
  const auto reversed = p.screen_line(at(100, 2), at(-10, 2));
  ASSERT_TRUE(reversed.has_value());
  EXPECT_EQ(reversed->first, cut->second) << "either end is cut";
  EXPECT_NEAR(reversed->second.x, cut->first.x, 1.0f);
}

std::string fmt_grid(GridPos g) { return std::to_string(g.x) + ' ' + std::to_string(g.y) + ' ' + std::to_string(g.z) + ' '; }

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

TEST(CameraRig, ScreenLinesAgreeWithAFloat32Model) {
  std::mt19937 random(107);
  std::uniform_real_distribution<float> angle(-3.1f, 3.1f);
  std::uniform_real_distribution<float> pitch(-1.5f, 1.5f);
  std::uniform_int_distribution<int> spread(-128 * 3000, 128 * 3000);
  std::string text;
  char buffer[32];
  for (int i = 0; i < 300; ++i) {
    CameraRig rig = framed(GridPos{spread(random), spread(random), spread(random)}, 0.0f);
    std::optional<DragAnchor> anchor;
    const Press press{};
    (void)rig.input(input::ButtonChanged{2, 2, true}, press, anchor);
    (void)rig.input(input::RawMotion{angle(random) / 0.006f, pitch(random) / 0.006f}, press, anchor);
    const float width = i % 7 == 0 ? 0.0f : 1280.0f;
    const Projection p = rig.step(std::nullopt, smoothing(0.0f), 0.0f, width, 800.0f);
    const GridPos a{spread(random), spread(random), spread(random)};
    // Every third segment ends near the camera, so that many cross the near plane.
    const GridPos b = i % 3 == 0 ? GridPos{p.pose.eye.x + spread(random) / 3000, p.pose.eye.y + spread(random) / 3000,
                                           p.pose.eye.z + spread(random) / 3000}
                                 : GridPos{spread(random), spread(random), spread(random)};
    for (int k = 0; k < 16; ++k) {
      std::snprintf(buffer, sizeof buffer, "%x ", bits(p.view.view_projection[k / 4][k % 4]));
      text += buffer;
    }
    for (const float v : {p.view.near, p.width, p.height}) {
      std::snprintf(buffer, sizeof buffer, "%x ", bits(v));
      text += buffer;
    }
    for (const GridPos g : {p.pose.eye, a, b}) text += fmt_grid(g);
    text += "|";
    if (const auto line = p.screen_line(a, b)) {
      for (const float v : {line->first.x, line->first.y, line->second.x, line->second.y}) {
        std::snprintf(buffer, sizeof buffer, " %x", bits(v));
        text += buffer;
      }
    } else {
      text += " none";
    }
    text += '\n';
  }
  std::string folder = (std::filesystem::temp_directory_path() / "vey-screen-line.XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr) << folder;
  const std::string path = folder + "/cases.txt";
  std::ofstream(path) << text;
  const std::string command = "/usr/bin/python3 " + vey_common::testing::test_path("VEY_SOURCE_DIR") +
                              "/vey-client/tests/play/ui/camera/screen_line_reference.py " + path;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vey_client::play::ui::camera
