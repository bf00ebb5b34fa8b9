// Seeded properties of the whole pass over many pointers and states: no act without a click,
// every reported row inside its panel, and every solid rectangle also seen.
#include <gtest/gtest.h>

#include <random>

#include "vey-client/tests/support/ui/panel_harness.hpp"

namespace vey_client::play::ui::panels {
namespace {

using testing::PanelHarness;
using ui::testing::ship;

// Edges may touch, as they do when a row has been cut to its panel. A NaN on any side makes a
// comparison false, so such a row counts as outside.
bool inside(Rect r, Rect of) {
  return of.min.x <= r.min.x && r.max.x <= of.max.x && of.min.y <= r.min.y && r.max.y <= of.max.y;
}

TEST(PanelPass, NoActWithoutAClickAndEveryRowInsideItsPanel) {
  // The fixed seed repeats the same rounds on each run of a build, so the round number in a
  // failure leads back to its state. Adding or removing a draw changes all the rounds after it.
  std::mt19937 random(54);
  // The pointer's range goes 20 past each edge of the larger screen, so some positions are off the
  // screen.
  std::uniform_real_distribution<float> x(-20, 1300);
  std::uniform_real_distribution<float> y(-20, 740);
  std::bernoulli_distribution coin(0.5);
  for (int round = 0; round < 200; ++round) {
    // The screen of height 320 leaves the panels little room, which puts the cutting of rows to
    // the test.
    PanelHarness h(coin(random) ? Vec2{1280, 720} : Vec2{1280, 320});
    if (coin(random)) h.rig.select(1 + random() % 7, coin(random));
    if (coin(random)) {  // contacts for the overview
      h.draw(1, 0);
      h.draw(10, 300);
      h.draw(11, 2500);
    }
    if (coin(random)) h.volley(101, 10, 1, false, 400);
    if (coin(random)) h.rig.ui.selection.item = Item{ui::item::Ship{ship(coin(random) ? 10 : 12)}};
    if (coin(random)) {  // waypoints for the deck's orders column
      std::vector<vey_protocol::Waypoint> points;
      for (std::uint8_t w = 1; w <= 6; ++w) {
        points.push_back(vey_protocol::Waypoint{
            vey_protocol::WaypointId{w}, *vey_protocol::WirePosition::round(vey_shader_common::GridPos{w * 12800, 0, 0}),
            std::nullopt});
      }
      h.rig.h.c().ships.standing(ship(1), vey_protocol::StandingOrders{vey_protocol::movement::Path{
                                                                            *vey_protocol::Path::make(std::move(points))},
                                                                        std::nullopt, std::nullopt, std::nullopt});
      // Drawn inside this branch so that the selected waypoint is one of the six just given to
      // ship 1.
      if (coin(random)) h.rig.ui.selection.waypoint = SelectedWaypoint{ship(1), vey_protocol::WaypointId{5}};
    }
    if (coin(random)) h.rig.lock(1, 10, 20, coin(random) ? std::optional<vey_protocol::Tick>(60) : std::nullopt);
    if (coin(random)) h.rig.lock(1, 11, 21);
    if (coin(random)) h.rig.lock(10, 1, 20);
    if (coin(random)) h.rig.stands(4, std::nullopt, std::nullopt, 1);
    if (coin(random)) h.rig.ui.notices.notes.toast("a toast", notes::ToastKind::Plain, h.rig.now);
    const bool clicks = coin(random);
    // With clicks false all three buttons are false, yet the pointer still moves, so hovering is
    // covered too. With clicks true they may all still come up false, so nothing is claimed about
    // the acts of those rounds.
    h.release(clicks && coin(random), {x(random), y(random)}, clicks && coin(random), clicks && coin(random));
    const auto [out, calls] = h.run_panels();
    if (!clicks) {
      EXPECT_TRUE(out.acts.empty()) << "round " << round;
    }
    for (const PanelRows& panel : out.rows) {
      if (panel.name == "tip" || panel.name == "hover") continue;  // tips follow the pointer
      for (const auto& [text, rect] : panel.rows) {
        EXPECT_TRUE(inside(rect, panel.rect)) << panel.name << ": " << text << " in round " << round;
      }
    }
    for (const Rect& solid : out.solid) {
      // The same rectangle must be in both lists; lying within a seen one isn't enough.
      EXPECT_NE(std::ranges::find(out.seen, solid), out.seen.end()) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace vey_client::play::ui::panels
