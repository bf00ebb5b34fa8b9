// The deck's orders column: how many waypoint rows fit, the rows kept round the selected waypoint,
// each leg's words, the facing line's words, and the clicks that select or delete a waypoint.
#include <gtest/gtest.h>

#include <cmath>

#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/deck.hpp"
#include "vey-client/tests/support/ui/panel_harness.hpp"
#include "vey-client/tests/support/ui/panel_rows.hpp"

namespace vey_client::play::ui::panels::deck {
namespace {

using pass::testing::RecordingUiContext;
using testing::PanelHarness;
using testing::owned;
using ui::testing::ship;
namespace proto = vey_protocol;

// One degree in radians, π / 180.
constexpr float kDegree = 0.017453292f;

// Turns metres into grid units at 128 to the metre, rounded to the nearest unit. Every test point
// has z = 0, so legs differ only along x and in height, y.
proto::GridPos at_m(double x, double y) {
  return proto::GridPos{static_cast<std::int32_t>(std::lround(x * 128)), static_cast<std::int32_t>(std::lround(y * 128)), 0};
}

// Places are given in metres. The rounded position is dereferenced at once, so it has to be one
// the wire format can hold.
proto::Waypoint point(std::uint8_t id, double x, double y = 0, std::optional<proto::Facing> facing = std::nullopt) {
  return proto::Waypoint{proto::WaypointId{id}, *proto::WirePosition::round(at_m(x, y)), std::move(facing)};
}

// With no roll given, the facing holds an aim alone, which the facing line words without a roll
// part.
proto::Facing aimed(proto::Aim aim, std::optional<proto::Roll> roll = std::nullopt) { return proto::Facing{aim, roll}; }
proto::Aim towards(float x, float y, float z) { return proto::aim::Direction{*proto::Direction::of(x, y, z)}; }

// The deck's rows for ship `id` standing on a path of `points`, drawn at the origin.
struct OrdersRig {
  // The ship is drawn at the origin, so the first leg is measured from there: a first point at x =
  // 100 reads "100 m".
  explicit OrdersRig(std::uint64_t id, std::vector<proto::Waypoint> points, std::optional<proto::Facing> facing = {}) {
    h.draw(id, 0);
    h.rig.h.c().ships.standing(
        ship(id), proto::StandingOrders{proto::movement::Path{*proto::Path::make(std::move(points))}, facing,
                                        std::nullopt, std::nullopt});
    h.rig.select(id);
  }
  std::vector<std::pair<std::string, Rect>> rows() {
    // Each call draws afresh with an empty context and a new `out`, so the tips, acts and calls
    // read afterwards belong to the latest pass.
    h.context.clear();
    out = PanelsOut{};
    (void)show(h.pen(), h.in(), out);
    return owned(out.rows.at(0).rows);
  }
  // The rows whose text starts with a waypoint's number and a space.
  std::vector<std::string> waypoint_rows() {
    // The rows are found by shape, not by their text: 16 high and starting at the middle column's
    // left edge. The orders line starts at that edge too, so it is the height that keeps it out.
    std::vector<std::string> found;
    for (const auto& [text, rect] : rows()) {
      if (rect.max.y - rect.min.y == 16.0f && rect.min.x == at.middle.min.x) found.push_back(text);
    }
    return found;
  }
  PanelHarness h;
  PanelsOut out;
  // Laid out for the same 1280 by 720 window the harness draws in, so the expected places can be
  // worked out from it.
  Layout at = layout(Rect{{0, 0}, {1280, 720}});
};

TEST(DeckOrders, RowsThatFitLeaveRoomForTheFacingAndWeaponLines) {
  // The rows start 35 down an inner area 129 high, leaving 94. The facing line and each weapon
  // line take 18, and a waypoint row 16: 94 - 54 = 40 holds two rows, 94 - 36 = 58 three and 94 -
  // 18 = 76 four.
  EXPECT_EQ(rows_that_fit(true, true), 2u);
  EXPECT_EQ(rows_that_fit(true, false), 3u);
  EXPECT_EQ(rows_that_fit(false, false), 4u);
  const struct {
    std::uint64_t ship;  // Frigate 1 has lasers and a launcher, Corvette 1 lasers, Scout 1 neither
    std::size_t shown;
  } cases[] = {{1, 2}, {2, 3}, {7, 4}};
  for (const auto& c : cases) {
    std::vector<proto::Waypoint> six;
    // Six points are more than any of these ships has room for, so the number of rows is set by
    // the room and not by the path.
    for (std::uint8_t i = 0; i < 6; ++i) six.push_back(point(i + 1, 100.0 * (i + 1)));
    OrdersRig r(c.ship, six);
    EXPECT_EQ(r.waypoint_rows().size(), c.shown) << "ship " << c.ship;
  }
}

TEST(DeckOrders, TheSelectedWaypointStaysInViewAndEachLegReadsItsLengthClimbAndFacing) {
  // The arguments are the selected waypoint's index, from 0, and the number of rows that fit. The
  // view moves only as far as it must: index 4 with two rows starts at 3, which puts the selected
  // one last.
  EXPECT_EQ(first_row(std::nullopt, 2), 0u);
  EXPECT_EQ(first_row(1, 2), 0u);
  EXPECT_EQ(first_row(4, 2), 3u);
  // Waypoint 4 is 100 m along and 250 m up from waypoint 3, so its leg is √(100² + 250²) ≈ 269 m;
  // the leg down to waypoint 5 is as long, with the climb reversed.
  OrdersRig r(1, {point(1, 100), point(2, 200), point(3, 300), point(4, 400, 250),
                  point(5, 500, 0, aimed(proto::aim::Ship{ship(10)})), point(6, 600)});
  EXPECT_EQ(r.waypoint_rows(), (std::vector<std::string>{"1 100 m", "2 100 m"}));
  // Id 5 sits at index 4, so the two rows shown are waypoints 4 and 5.
  r.h.rig.ui.selection.waypoint = SelectedWaypoint{ship(1), proto::WaypointId{5}};
  EXPECT_EQ(r.waypoint_rows(), (std::vector<std::string>{"4 269 m · +250 m", "5 269 m · -250 m · ⌖ Frigate 2"}))
      << "waypoints 4 and 5; the legs still start at the points before them";
  const float t = r.at.inner.min.y;
  // Waypoint 5 is the second row shown, hence one row height of 16 below the first.
  const Rect fifth{{r.at.middle.min.x, t + 35 + 16}, {r.at.middle.max.x, t + 35 + 32}};
  const auto& calls = r.h.context.on(kPanelsLayer);
  EXPECT_NE(std::ranges::find(calls, RecordingUiContext::Call{RecordingUiContext::RectFill{fifth, 0.0f, {26, 26, 26, 26}}}),
            calls.end())
      << "the selected row's fill";
  EXPECT_TRUE(std::ranges::find(r.out.tips, std::string_view("The leg's heading: aimed at that ship"),
                                &std::pair<Rect, std::string_view>::second) != r.out.tips.end());

  r.h.rig.ui.selection.waypoint = SelectedWaypoint{ship(1), proto::WaypointId{9}};
  EXPECT_EQ(r.waypoint_rows().front(), "1 100 m") << "a selected id not on the path: from the first";
  // Without a drawn place for the ship there is no start to measure the first leg from. Later legs
  // run between waypoints and don't depend on it.
  r.h.rig.h.gpu.rows->erase(ship(1));
  EXPECT_EQ(r.waypoint_rows().front(), "1 ") << "not drawn: the first leg has no length or climb";

  const auto rows = r.rows();
  const auto orders = std::ranges::find(rows, std::string("➝ path · 6 wp"), &std::pair<std::string, Rect>::first);
  // Has to stop the test here, because the lines below step on from this iterator.
  ASSERT_NE(orders, rows.end());
  EXPECT_EQ(orders->second.min.x, r.at.middle.min.x);
  // The rows follow in a fixed order: the orders line, two waypoints, the facing line, then the
  // lasers.
  const auto& facing = *(orders + 1 + 2);  // after the two waypoint rows
  EXPECT_EQ(facing.first, "facing: free");
  // The facing line is centred 9 under the last waypoint row, half of its 18, and the weapon line
  // follows 18 further down.
  EXPECT_EQ((facing.second.min.y + facing.second.max.y) / 2, t + 35 + 32 + 9);
  EXPECT_EQ((orders + 4)->first, "✶ lasers idle");
  EXPECT_EQ(((orders + 4)->second.min.y + (orders + 4)->second.max.y) / 2, t + 35 + 32 + 9 + 18);
}

TEST(DeckOrders, TheFacingLineGivesBearingElevationRollOrWhatItAimsAt) {
  PanelHarness h;
  // Bearing 000 is towards -z and 090 towards +x, with y as the elevation. The roll is a share of
  // a turn in 65536 steps: 49152 is 270°, shown as -90°, and a roll of 0 is left out. A ship the
  // view can't name reads "a ship".
  const struct {
    std::optional<proto::Facing> facing;
    const char* line;
  } cases[] = {
      {std::nullopt, "facing: free"},
      {aimed(towards(0, 0, -1)), "facing: held 000° 0°"},
      {aimed(towards(1, 0, 0)), "facing: held 090° 0°"},
      {aimed(towards(0, std::sin(-0.3f * kDegree), -std::cos(0.3f * kDegree))), "facing: held 000° 0°"},  // never "-0°"
      {aimed(towards(1, 0, 0), 49152), "facing: held 090° 0° · roll -90°"},
      {aimed(towards(1, 0, 0), 0), "facing: held 090° 0°"},
      {aimed(proto::aim::Ship{ship(10)}), "facing: aimed at Frigate 2"},
      {aimed(proto::aim::Ship{ship(99)}), "facing: aimed at a ship"},
      {aimed(proto::aim::Missile{*proto::MissileId::make(5)}), "facing: aimed at volley"},
  };
  for (const auto& c : cases) EXPECT_EQ(facing_line(c.facing, h.rig.view), c.line);
  EXPECT_EQ(heading(towards(0, 0, -1), h.rig.view), (Heading{"000°", "The leg's heading: a direction"}));
  EXPECT_EQ(heading(proto::aim::Missile{*proto::MissileId::make(5)}, h.rig.view).tip,
            "The leg's heading: aimed at that volley");

  // The same facing again, this time as the ship's standing order and read from the drawn deck
  // rather than from `facing_line`.
  OrdersRig r(1, {point(1, 100)}, aimed(towards(1, 0, 0), 49152));
  const auto rows = r.rows();
  EXPECT_NE(std::ranges::find(rows, std::string("facing: held 090° 0° · roll -90°"),
                              &std::pair<std::string, Rect>::first),
            rows.end())
      << "the standing facing";
}

TEST(DeckOrders, TheCrossDeletesItsWaypointWithoutSelectingItAndTheRowSelects) {
  OrdersRig r(1, {point(1, 100), point(2, 200)});
  // The first row starts 35 under the inner top, and half its height of 16 is 8.
  const float first_middle = r.at.inner.min.y + 35 + 8;
  // The cross sits at the column's right end, so 2 short of this edge is on it, while 60 from the
  // left edge is on the row's words. The gap to the grid is 16, which puts 20 past the edge inside
  // the grid.
  const float n = r.at.middle.max.x;
  const struct {
    Vec2 at;
    std::vector<PanelAct> acts;
  } cases[] = {
      {{n - 2, first_middle}, {Act{act::DeleteWaypoint{ship(1), 1}}}},
      {{r.at.middle.min.x + 60, first_middle + 16}, {Act{act::SelectWaypoint{ship(1), 2}}}},
      {{n + 20, first_middle}, {}},  // past the column: the grid's
  };
  for (const auto& c : cases) {
    r.h.release(true, c.at);
    (void)r.rows();
    // Only waypoint acts are compared, since a click in the grid may give acts of its own.
    std::vector<PanelAct> mine;
    for (const PanelAct& a : r.out.acts) {
      const auto* done = std::get_if<Act>(&a);
      if (done && (std::holds_alternative<act::DeleteWaypoint>(*done) || std::holds_alternative<act::SelectWaypoint>(*done)))
        mine.push_back(a);
    }
    EXPECT_EQ(mine, c.acts) << c.at.x << ", " << c.at.y;
  }
  // Only the pointer is placed this time, as the colour depends on hovering and not on a click.
  r.h.point({n - 2, first_middle});
  (void)r.rows();
  const auto texts = r.h.context.on(kPanelsLayer);
  bool red_cross = false;
  for (const auto& call : texts) {
    const auto* text = std::get_if<RecordingUiContext::Text>(&call);
    if (text != nullptr && text->runs.at(0).text == "✕" && text->runs[0].style.colour == palette::kAlarm) red_cross = true;
  }
  EXPECT_TRUE(red_cross) << "the cross under the pointer is red";
}

}  // namespace
}  // namespace vey_client::play::ui::panels::deck
