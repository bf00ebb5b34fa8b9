// The real program giving orders in a held match against the stand-in spoke, on a 960 × 540 screen:
// a click on the second frigate's mark selects it, W drafts a path whose point follows the pointer,
// a right click sends it, Ctrl+Z takes it back; a right click on the enemy opens its radial menu and
// Escape closes it unsent; a middle drag turns the camera. Everything goes through the X server's
// XTEST as a player's hands would, and every wait is on the picture, the spoke's records or the
// camera views the spoke receives.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "vey-client/src/play/ui/ui.hpp"
#include "vey-client/src/play/ui_step/system_cursor.hpp"
#include "vey-client/tests/e2e/held_screen.hpp"
#include "vey-client/tests/e2e/run_fixture.hpp"
#include "vey-client/tests/e2e/window_shot.hpp"
#include "vey-transport/src/noise/handshake.hpp"

namespace vey_client::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr Rgb kCrosshair{232, 236, 242};
// The camera's vertical field of view: the player settings' default.
constexpr double kFieldOfViewDeg = 50.0;
constexpr double kTurnPerPixel = 0.006;  // radians of yaw per pixel of a turning drag
constexpr std::int64_t kGridStepsPerMetre = 128;
constexpr double kGridPerMetre = kGridStepsPerMetre;

struct Vec {
  double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y, k * a.z}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec unit(Vec a) { return (1.0 / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z)) * a; }

// A wire direction read back by hand: u and v over 32767 are x and y; z is what the octahedron
// leaves, and the lower half (z < 0) is unfolded over the diagonals.
Vec unit_of(proto::Direction d) {
  double x = d.u / 32767.0;
  double y = d.v / 32767.0;
  const double z = 1.0 - std::abs(x) - std::abs(y);
  if (z < 0) {
    const double fx = (1.0 - std::abs(y)) * (x < 0 ? -1.0 : 1.0);
    const double fy = (1.0 - std::abs(x)) * (y < 0 ? -1.0 : 1.0);
    x = fx;
    y = fy;
  }
  return unit({x, y, z});
}

// The camera's bearing (000° along −z, 090° along +x) and its pitch, in radians.
double bearing(const proto::session::Camera& view) {
  const Vec f = unit_of(view.direction);
  return std::atan2(f.x, -f.z);
}
double pitch(const proto::session::Camera& view) { return std::asin(unit_of(view.direction).y); }
double turn_between(double from, double to) { return std::remainder(to - from, 2.0 * std::numbers::pi); }

// Where the ray from the camera through the window's pixel meets the level plane at `height_m`, in
// metres: an upright camera (an orbit camera never rolls) with the window's aspect.
std::optional<Vec> on_plane(const proto::session::Camera& view, double px, double py, double height_m) {
  const Vec forward = unit_of(view.direction);
  const Vec right = unit(cross(forward, {0, 1, 0}));
  const Vec up = cross(right, forward);
  const double half = std::tan(kFieldOfViewDeg / 2.0 * std::numbers::pi / 180.0);
  const double sx = (2.0 * px / kWidth - 1.0) * half * kWidth / kHeight;
  const double sy = (1.0 - 2.0 * py / kHeight) * half;
  const Vec ray = forward + sx * right + sy * up;
  const auto grid = view.position.grid();
  const Vec eye{grid.x / kGridPerMetre, grid.y / kGridPerMetre, grid.z / kGridPerMetre};
  if (ray.y == 0) return std::nullopt;
  const double t = (height_m - eye.y) / ray.y;
  if (t <= 0) return std::nullopt;
  return eye + t * ray;
}

// The selection's corner brackets: white around the mark.
bool bracketed(const Shot& shot, const Box& mark) {
  return count(shot, around(mark.cx(), mark.cy(), 22), PixelIs::near({255, 255, 255}, 8)) >= 20;
}

// The radial menu's hub darkens the picture round its centre, and its first entry's box, straight
// above, holds a light label.
bool radial_open(const Shot& shot, int x, int y) {
  return count(shot, {x - 12, y - 16, 25, 8}, PixelIs::dark(45)) >= 150 &&
         count(shot, {x - 40, y - 76, 81, 20}, PixelIs::near({236, 239, 241}, 20)) >= 10;
}

// The crosshair's four ticks run from 5 to 11 pixels out of the anchor; the anchor itself is clear.
bool crosshair_at(const Shot& shot, int x, int y) {
  const PixelIs light = PixelIs::bright(170);
  const bool ticks = count(shot, {x + 6, y - 1, 5, 2}, light) >= 4 && count(shot, {x - 10, y - 1, 5, 2}, light) >= 4 &&
                     count(shot, {x - 1, y + 6, 2, 5}, light) >= 4 && count(shot, {x - 1, y - 10, 2, 5}, light) >= 4;
  return ticks && count(shot, {x - 1, y - 1, 2, 2}, light) == 0;
}

TEST_F(EndToEnd, AFrigateIsSelectedDraftedSentAndUndoneAMenuClosesUnsentAndADragTurnsTheCamera) {
  ProgramRun run({.held_match = true}, std::nullopt, true, /*bare_entry=*/true,
                 std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24");
  ASSERT_TRUE(run.ready()) << run.program().err();
  ASSERT_NO_FATAL_FAILURE(join_held_match(run));
  ASSERT_EQ(run.spoke().state().viewer.seat, proto::Seat(proto::seat::Playing{proto::Team::Bravo}));

  // The two own frigates' marks in the own blue, the second on the right.
  const HeldStart held = held_marks(run, "start");
  const Shot& start = held.shot;
  ASSERT_EQ(held.own.size(), 2u) << "no two own marks in " << start.png;
  ASSERT_EQ(held.enemies.size(), 1u) << start.png;
  const Box second = held.own[1];
  const Box enemy = held.enemies[0];
  ASSERT_FALSE(bracketed(start, second)) << "the first frigate starts selected";

  xtest("mousemove " + std::to_string(second.cx()) + " " + std::to_string(second.cy()) + " click 1");
  ASSERT_TRUE(await_shot(run, "selected", [&](const Shot& s) { return bracketed(s, second); }).second);

  // W opens a path draft at the pointer; its point follows the pointer 80 pixels up, on the level
  // plane through the ship, with a dashed leg back to the ship.
  const int to_x = second.cx();
  const int to_y = second.cy() - 80;
  xtest("key w");
  xtest("mousemove " + std::to_string(to_x) + " " + std::to_string(to_y));
  const auto [drafted, draft_shown] = await_shot(run, "drafted-path", [&](const Shot& s) {
    return count(s, around(to_x, to_y, 9), PixelIs::bright(200)) >= 20 &&
           count(s, {to_x - 2, to_y + 16, 5, 50}, PixelIs::bright(200)) >= 12;
  });
  ASSERT_TRUE(draft_shown) << drafted.png;
  // Through the ring and the leg, not pixels that were there before.
  EXPECT_LT(count(start, {to_x - 2, to_y + 16, 5, 50}, PixelIs::bright(200)), 3);

  xtest("click 3");
  ASSERT_TRUE(run.await([&] { return !run.spoke().orders().empty(); })) << run.log();
  const proto::session::Camera seen = run.spoke().views().back();
  std::vector<proto::Order> orders = run.spoke().orders();
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].ship.value(), kFirstShip + 2);
  const auto* movement = std::get_if<proto::command::Movement>(&orders[0].command);
  ASSERT_NE(movement, nullptr);
  const auto* path = std::get_if<proto::movement::Path>(&movement->movement);
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->path.waypoints().size(), 1u);
  const proto::Waypoint& waypoint = path->path.waypoints()[0];
  EXPECT_EQ(waypoint.at.grid().y, kHeldHeightM * kGridStepsPerMetre) << "at the ship's height";
  EXPECT_FALSE(waypoint.facing);
  // Under the pointer, as the camera the spoke was told of sees it: within a pixel's breadth there.
  const auto expected = on_plane(seen, to_x, to_y, kHeldHeightM);
  ASSERT_TRUE(expected);
  EXPECT_NEAR(waypoint.at.grid().x / kGridPerMetre, expected->x, 20.0);
  EXPECT_NEAR(waypoint.at.grid().z / kGridPerMetre, expected->z, 20.0);

  // Ctrl+Z: the frigate holds again.
  xtest("key ctrl+z");
  ASSERT_TRUE(run.await([&] { return run.spoke().orders().size() >= 2; })) << run.log();
  orders = run.spoke().orders();
  ASSERT_EQ(orders.size(), 2u);
  EXPECT_EQ(orders[1], (proto::Order{orders[0].ship, proto::command::Movement{proto::movement::Holding{}}}));

  // A right click on the enemy opens its menu; Escape closes it and nothing is sent.
  xtest("mousemove " + std::to_string(enemy.cx()) + " " + std::to_string(enemy.cy()) + " click 3");
  const auto [radial, radial_shown] =
      await_shot(run, "radial-menu", [&](const Shot& s) { return radial_open(s, enemy.cx(), enemy.cy()); });
  ASSERT_TRUE(radial_shown) << radial.png;
  EXPECT_FALSE(radial_open(start, enemy.cx(), enemy.cy()));
  xtest("key Escape");
  ASSERT_TRUE(
      await_shot(run, "radial-closed", [&](const Shot& s) { return !radial_open(s, enemy.cx(), enemy.cy()); }).second);

  // A middle drag holds the pointer with the crosshair at the anchor, and 100 pixels of motion turn
  // the camera by 0.6 rad about the vertical.
  const int anchor_x = 440;
  const int anchor_y = 170;
  const proto::session::Camera before = run.spoke().views().back();
  xtest("mousemove " + std::to_string(anchor_x) + " " + std::to_string(anchor_y) + " mousedown 2");
  const auto [crosshair, crosshair_shown] =
      await_shot(run, "crosshair", [&](const Shot& s) { return crosshair_at(s, anchor_x, anchor_y); });
  ASSERT_TRUE(crosshair_shown) << crosshair.png;
  EXPECT_FALSE(crosshair_at(start, anchor_x, anchor_y));
  xtest("mousemove_relative -- 100 0");
  const double wanted = 100 * kTurnPerPixel;
  const bool turned = run.await([&] {
    return std::abs(turn_between(bearing(before), bearing(run.spoke().views().back())) - wanted) < 0.002;
  });
  const proto::session::Camera after = run.spoke().views().back();
  EXPECT_TRUE(turned) << "turned by " << turn_between(bearing(before), bearing(after));
  EXPECT_NEAR(pitch(after), pitch(before), 0.002);
  // The anchor goes along with the motion, and the release puts the pointer back there.
  const int restored_x = anchor_x + 100;
  const auto [moved, moved_shown] =
      await_shot(run, "crosshair-moved", [&](const Shot& s) { return crosshair_at(s, restored_x, anchor_y); });
  EXPECT_TRUE(moved_shown) << moved.png;
  xtest("mouseup 2");
  ASSERT_TRUE(
      await_shot(run, "released", [&](const Shot& s) { return !crosshair_at(s, restored_x, anchor_y); }).second);
  EXPECT_TRUE(run.await([&] {
    return shell_output("xdotool getmouselocation --shell").starts_with(
        "X=" + std::to_string(restored_x) + "\nY=" + std::to_string(anchor_y) + "\n");
  })) << shell_output("xdotool getmouselocation --shell");

  ASSERT_EQ(::kill(run.program().pid(), SIGTERM), 0);
  EXPECT_EQ(run.program().wait(), 0);
  // Once the goodbye is in, everything the program sent before it is: neither the menu closed by
  // Escape nor the drag made an order.
  ASSERT_TRUE(run.spoke().spoke().wait_for([&] {
    return std::ranges::any_of(run.spoke().spoke().client_datagrams(),
                               [](const auto& d) { return d.counter == vey_transport::noise::kGoodbyeCounter; });
  }));
  EXPECT_EQ(run.spoke().orders().size(), 2u);
  EXPECT_EQ(run.program().err(), "");
  EXPECT_THAT(run.log(), Not(HasSubstr("Validation")));
  EXPECT_TRUE(run.events(play::ui::kOrderNotSent).empty()) << run.log();
  EXPECT_TRUE(run.events(play::ui_step::kGrabFailed).empty()) << run.log();
  EXPECT_TRUE(run.events(play::ui_step::kMoveFailed).empty()) << run.log();
}

}  // namespace
}  // namespace vey_client::e2e
