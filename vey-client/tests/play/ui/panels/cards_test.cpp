// The contact cards: the row's place and size, the ring arcs, the target's shield and hull rings,
// the lock ring's progress, the active target's card, and the clicks on a card and on its "✕".
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/cards.hpp"

#include <gtest/gtest.h>

#include "vey-client/tests/support/ui/panel_harness.hpp"
#include "vey-client/tests/support/ui/panel_queries.hpp"

namespace vey_client::play::ui::panels::cards {
namespace {

using pass::testing::RecordingUiContext;
using testing::PanelHarness;
using ui::testing::ship;

// Its middle is x = 640, and every row checked below is centred there: 598 to 682 for one card,
// 506 to 774 for three.
const Rect kTop{{500, 10}, {780, 44}};  // the cards' top is 14 under it, at 58

// Picks one kind of recorded call out of the panels layer, in drawing order; a shape drawn on any
// other layer is not seen.
template <class Shape>
std::vector<Shape> shapes(const PanelHarness& h) {
  std::vector<Shape> found;
  for (const auto& call : h.context.on(kPanelsLayer)) {
    if (const auto* s = std::get_if<Shape>(&call)) found.push_back(*s);
  }
  return found;
}

// `show` returns the row's rectangle, or nothing when there is no row. `none` goes through both
// early calls, so one check at the end proves that neither of them reported a row or a solid area.
TEST(ContactCards, OneCardPerLockCentredUnderTheTopBar) {
  PanelHarness h;
  PanelsOut none;
  EXPECT_FALSE(show(h.pen(), h.in(), kTop, none)) << "no selected ship";
  h.rig.select(1);
  EXPECT_FALSE(show(h.pen(), h.in(), kTop, none)) << "no locks";
  EXPECT_TRUE(none.rows.empty() && none.solid.empty());

  // The arguments are the locking ship, its target, the tick the lock began and, for a lock still
  // being made, the tick it will be made.
  h.rig.lock(1, 10, 20);
  PanelsOut one;
  EXPECT_EQ(show(h.pen(), h.in(), kTop, one), (Rect{{598, 58}, {682, 163}}));
  h.rig.lock(1, 11, 21);
  // Made at tick 60 and seen at tick 20, this lock has 40 ticks to go, which at 20 ticks a second
  // is the "2.0 s" read below.
  h.rig.lock(1, 20, 22, 60);
  PanelsOut three;
  const auto row = show(h.pen(), h.in(), kTop, three);
  // Three cards of 84 with two gaps of 8 between them: 252 + 16 = 268.
  EXPECT_EQ(row, (Rect{{506, 58}, {774, 163}})) << "268 wide";
  // The solid area is the whole row as one rectangle, so it covers the gaps between the cards too.
  EXPECT_EQ(three.solid, (std::vector<Rect>{*row}));
  ASSERT_EQ(three.rows.size(), 1u);
  EXPECT_EQ(three.rows[0].name, "cards");
  // Undrawn ships: the distance reads "?"; the oldest lock is the active target.
  EXPECT_EQ(three.rows[0].rows.at(0), (std::pair<std::string_view, Rect>{"Frigate 2 · ? · ◆", Rect{{506, 58}, {590, 163}}}));
  EXPECT_EQ(three.rows[0].rows.at(1).first, "Corvette 2 · ?");
  EXPECT_EQ(three.rows[0].rows.at(2).first, "Station 1 · 2.0 s") << "seconds until the lock is made";
}

TEST(ContactCards, ArcsRunClockwiseFromTwelveOClockInSixtyFourthsOfATurn) {
  const Vec2 c{100, 100};
  // Half of 64 segments is 32, and a line of 32 segments has 33 points.
  const auto half = arc(c, 23, 0.5f);
  ASSERT_EQ(half.size(), 33u) << "32 segments";
  EXPECT_NEAR(half.front().x, 100, 1e-4);
  // y grows downwards, so twelve o'clock is the radius less than the centre: 100 - 23 = 77.
  EXPECT_NEAR(half.front().y, 77, 1e-4);
  // Point 16 of 64 is a quarter turn. Checking it fixes the direction, since a half arc run the
  // other way has the same two ends.
  EXPECT_NEAR(half[16].x, 123, 1e-4) << "3 o'clock on the way";
  EXPECT_NEAR(half[16].y, 100, 1e-4);
  EXPECT_NEAR(half.back().x, 100, 1e-3);
  EXPECT_NEAR(half.back().y, 123, 1e-4);
  EXPECT_TRUE(arc(c, 23, 0.0f).empty());
  EXPECT_EQ(arc(c, 23, 1.0f).size(), 65u);
  // 0.001 × 64 is 0.064, rounded up to one segment, which needs two points. Only a share of
  // exactly zero draws nothing.
  EXPECT_EQ(arc(c, 23, 0.001f).size(), 2u) << "any share is at least one segment";
}

// The rings hold ceil(share × 64) segments, one point more than that. Frigate 2: shield 500 of 500,
// hull 250 of 1000. The station: hull 3000 and a shield of 1000 from tick 0, regaining 2 a second,
// of the match's 4000 and 2000: 1002 / 2000 at tick 20 is 33 segments, 3000 / 4000 is 48.
TEST(ContactCards, TheRingsAreTheTargetsShieldAndHullOfItsMaximaAndAStationsComeFromTheMatch) {
  const struct {
    const char* what;
    std::uint64_t target;
    bool running;
    std::size_t shield_points;  // 0: no ring
    std::size_t hull_points;
  } cases[] = {
      {"a frigate", 10, false, 65, 17},
      {"the station in a running match", 20, true, 34, 49},
      {"the station before the match gives its strengths", 20, false, 0, 0},
  };
  for (const auto& c : cases) {
    PanelHarness h;
    // The station's maxima come from the match status, so without a running match there is nothing
    // to divide by and neither ring is drawn.
    if (c.running) h.rig.h.c().status = ui::testing::running_match();
    h.rig.select(1);
    h.rig.lock(1, c.target, 20);
    PanelsOut out;
    (void)show(h.pen(), h.in(), kTop, out);
    // Both counts stay 0 when no line has the matching stroke, which is how a missing ring is told
    // from a short one.
    std::size_t shield = 0;
    std::size_t hull = 0;
    for (const auto& line : shapes<RecordingUiContext::Polyline>(h)) {
      // The rings are known by stroke alone: width 2 with the shield's or the text's colour. The
      // lock ring is 1.5 wide and so never counts here.
      if (line.stroke == pass::Stroke{2.0f, palette::kShield}) shield = line.points.size();
      if (line.stroke == pass::Stroke{2.0f, palette::kText}) hull = line.points.size();
    }
    EXPECT_EQ(shield, c.shield_points) << c.what;
    EXPECT_EQ(hull, c.hull_points) << c.what;
  }
}

TEST(ContactCards, TheLockRingGrowsWhileMadeAndIsWholeOnceMade) {
  const struct {
    const char* what;
    // No value stands for a lock already made; otherwise the share drawn is the time since `since`
    // over the whole span. From 0 to 40 at tick 20 that is one half: 32 segments, 33 points. A
    // span of no ticks counts as whole.
    std::optional<vey_protocol::Tick> made_at;
    vey_protocol::Tick since;
    std::size_t points;  // of the red arc; 0 for the made lock's circle
  } cases[] = {
      {"just started", 60, 20, 0},
      {"halfway", 40, 0, 33},
      {"start and end on one tick", 20, 20, 65},
      {"made", std::nullopt, 20, 0},
  };
  for (const auto& c : cases) {
    PanelHarness h;
    h.rig.select(1);
    h.rig.lock(1, 10, c.since, c.made_at);
    PanelsOut out;
    (void)show(h.pen(), h.in(), kTop, out);
    std::vector<RecordingUiContext::Polyline> red;
    for (const auto& line : shapes<RecordingUiContext::Polyline>(h)) {
      // The growing arc is 1.5 wide and the made lock's circle 1.2, so the two red shapes can't be
      // taken for each other.
      if (line.stroke == pass::Stroke{1.5f, palette::kAlarm}) red.push_back(line);
    }
    bool circle = false;
    for (const auto& ring : shapes<RecordingUiContext::CircleStroke>(h)) {
      circle = circle || (ring.radius == 27 && ring.stroke == pass::Stroke{1.2f, palette::kAlarm});
    }
    // The full circle appears only for a made lock. A lock whose arc has reached 65 points but
    // still has a `made_at` keeps the arc.
    EXPECT_EQ(circle, !c.made_at) << c.what;
    EXPECT_EQ(red.empty() ? 0u : red[0].points.size(), c.points) << c.what;
  }
}

TEST(ContactCards, TheActiveTargetsCardAloneHasTheDoubleWhiteOutline) {
  PanelHarness h;
  h.rig.select(1);
  h.rig.lock(1, 10, 20);
  h.rig.lock(1, 11, 21);
  // Ship 1 fires lasers and missiles at ship 11, while the older lock, on ship 10, stays the
  // active target. Being fired at earns the LAS MSL words but neither the ◆ nor the outline.
  h.rig.stands(1, 11, 11);
  PanelsOut out;
  (void)show(h.pen(), h.in(), kTop, out);
  std::size_t white = 0;
  for (const auto& s : shapes<RecordingUiContext::RectStroke>(h)) white += s.stroke.colour == palette::kWhite ? 1 : 0;
  // Both outlines belong to one card; a second outlined card would raise the count to four.
  EXPECT_EQ(white, 2u);
  EXPECT_EQ(out.rows.at(0).rows.at(0).first, "Frigate 2 · ? · ◆");
  EXPECT_EQ(out.rows.at(0).rows.at(1).first, "Corvette 2 · ? · LAS MSL");
}

TEST(ContactCards, AClickOnTheCrossUnlocksForTheSelectedShipAloneAndNothingElse) {
  PanelHarness h;
  // Ship 4 is led by ship 1 and the formation is commanded, the setting in which an order could
  // reach more than the selected ship.
  h.rig.stands(4, std::nullopt, std::nullopt, 1);
  h.rig.select(1, true);
  h.rig.lock(1, 10, 20);
  const Item target{ui::item::Ship{ship(10)}};
  const auto acts = [&](Vec2 at, bool primary, bool twice, bool secondary) {
    // Clearing before each pass leaves only the latest pass in the context, which the search for
    // the cross at the end relies on.
    h.context.clear();
    h.release(primary, at, twice, secondary);
    PanelsOut out;
    (void)show(h.pen(), h.in(), kTop, out);
    return out.acts;
  };
  // The cross, 5.5 by 13.75 at 11 points, ends at x0 + 79 = 677 and starts at u + 2 = 60.
  EXPECT_EQ(acts({675, 65}, true, true, true), (std::vector<PanelAct>{Act{act::UnlockTarget{ship(10), 0}}}));
  // The same release, with all three flags set, gives three acts on the card's body but a single
  // one on the cross: the cross takes the click before the card can.
  EXPECT_EQ(acts({640, 100}, true, true, true),
            (std::vector<PanelAct>{Act{act::MakeActive{ship(10)}}, Act{act::FollowItem{target}},
                                   panel_act::OpenRadial{target, {640, 100}}}));
  EXPECT_TRUE(acts({640, 300}, true, true, true).empty()) << "off the card";
  // The last pass had the pointer at (640, 300), well under the card's bottom at 163.
  bool cross = false;
  for (const auto& t : shapes<RecordingUiContext::Text>(h)) cross = cross || t.runs.at(0).text == "✕";
  EXPECT_FALSE(cross) << "the cross shows only while the pointer is over the card";
}

}  // namespace
}  // namespace vey_client::play::ui::panels::cards
