// The fleet panel: the formation tree's order (followers in list order, loops listed once, depth
// kept to a byte), the rows and their state icons, the panel's height and the short window on
// which the panel has none.
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/fleet.hpp"

#include <gtest/gtest.h>

#include "vey-client/tests/support/ui/panel_harness.hpp"
#include "vey-client/tests/support/ui/panel_queries.hpp"

namespace vey_client::play::ui::panels::fleet {
namespace {

using pass::testing::RecordingUiContext;
using testing::PanelHarness;
using ui::testing::ship;
using Order = std::vector<std::pair<std::size_t, std::uint8_t>>;

TEST(FleetPanel, TheTreeListsEachShipOnceUnderItsLeaderInListOrder) {
  const std::optional<std::size_t> root;
  // The input holds the position of each ship's leader, empty for a ship that follows none. The
  // output pairs a ship's position with its depth.
  EXPECT_EQ(tree_order(std::vector{root, {0}, {0}}), (Order{{0, 0}, {1, 1}, {2, 1}}));
  // Ship 3 follows ship 1, so it comes straight after it at depth 2 and before ship 2: a whole
  // branch is listed before the next follower.
  EXPECT_EQ(tree_order(std::vector{root, {0}, {0}, {1}}), (Order{{0, 0}, {1, 1}, {3, 2}, {2, 1}}));
  EXPECT_EQ(tree_order(std::vector<std::optional<std::size_t>>{{1}, {0}}), (Order{{0, 0}, {1, 1}}))
      << "a loop: the earlier ship as the root";
  // Ships 0 and 2 follow each other and hang from no root. The true root, ship 1, goes first; the
  // loop comes after it, entered at its lower position with depth 0.
  EXPECT_EQ(tree_order(std::vector<std::optional<std::size_t>>{{2}, root, {0}}), (Order{{1, 0}, {0, 0}, {2, 1}}));
  std::vector<std::optional<std::size_t>> chain{root};
  // Each ship follows the one before it, so position and depth agree until the byte is full.
  // Without the cap, a depth of 299 would wrap to 43.
  for (std::size_t i = 1; i < 300; ++i) chain.emplace_back(i - 1);
  const Order deep = tree_order(chain);
  ASSERT_EQ(deep.size(), 300u);
  EXPECT_EQ(deep[254].second, 254);
  EXPECT_EQ(deep[255].second, 255);
  EXPECT_EQ(deep[299].second, 255) << "the depth stays at 255";

  PanelHarness h;
  h.rig.stands(4, std::nullopt, std::nullopt, 1);
  h.rig.stands(10, std::nullopt, std::nullopt, 1);  // not an own ship: no effect
  const auto own = own_ships(h.rig.view);
  ASSERT_EQ(own.size(), 7u);
  const auto leaders = tree(own, h.in());
  // The values are positions in the own-ship list, not ship ids: ship 4 stands at position 3 and
  // its leader, ship 1, at position 0.
  EXPECT_EQ(leaders[3], std::optional<std::size_t>{0});
  EXPECT_EQ(std::ranges::count(leaders, std::optional<std::size_t>{}), 6);
}

TEST(FleetPanel, TheHeightFitsTheRowsAndLeavesTwoHundredAndFiftyPointsFree) {
  // Own rows 4 × 44, their heading 17, teammates 2 × 22 + 17 and padding 20 make 176 + 17 + 61 +
  // 20 = 274, well under the cap of 720 − 250.
  EXPECT_EQ(height(4, 2, Rect{{0, 0}, {1280, 720}}), 274.0f);
  EXPECT_EQ(height(4, 0, Rect{{0, 0}, {1280, 720}}), 4 * 44 + 17 + 20.0f) << "no room kept for teammates";
  // Forty rows would need 40 × 44 + 17 + 20 = 1797 points, so the cap of 720 − 250 = 470 decides.
  EXPECT_EQ(height(40, 0, Rect{{0, 0}, {1280, 720}}), 470.0f);
  // Here the cap itself would be 200 − 250 = −50.
  EXPECT_EQ(height(4, 2, Rect{{0, 0}, {1280, 200}}), 0.0f) << "never below 0";
}

TEST(FleetPanel, AWindowTooShortForTheCapPaintsNoPanelAndTakesNoClicks) {
  PanelHarness h({1280, 200});
  // The click lies where the panel would stand in a taller window, so the empty acts below show
  // that the click is dropped along with the drawing.
  h.release(true, {50, 30});
  PanelsOut out;
  show(h.pen(), h.in(), std::nullopt, out);
  EXPECT_TRUE(h.context.on(kPanelsLayer).empty());
  EXPECT_TRUE(out.solid.empty() && out.rows.empty() && out.acts.empty());
}

TEST(FleetPanel, OwnShipsRowsThenTeammatesWithTheirTextsAndClicks) {
  PanelHarness h;
  h.rig.stands(4, std::nullopt, std::nullopt, 1);
  h.rig.h.c().lobby.emplace(picture::testing::player(2),
                            picture::testing::lobby_player(2, vey_protocol::seat::Lobby{vey_protocol::Team::Alpha}));
  h.release(true, {100, 50});  // on the first own row, (20, 37) to (296, 81)
  PanelsOut out;
  show(h.pen(), h.in(), std::nullopt, out);
  // 7 own ships and one teammate's: 7 × 44 + 17 + 22 + 17 + 20.
  const Rect panel{{10, 10}, {306, 394}};
  EXPECT_EQ(out.solid, (std::vector<Rect>{panel}));
  ASSERT_EQ(out.rows.size(), 1u);
  const auto& rows = out.rows[0].rows;
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0], (std::pair<std::string_view, Rect>{"1 Frigate 1 ◆ leads 1 · holding", Rect{{20, 37}, {296, 81}}}));
  // A follower's row starts 16 points further right than its leader's, at 36 instead of 20, but
  // ends at the same right edge. Ship 4 moves up beside its leader, ahead of ship 2.
  EXPECT_EQ(rows[1], (std::pair<std::string_view, Rect>{"  4 Frigate 4 · formation on Frigate 1", Rect{{36, 81}, {296, 125}}}));
  EXPECT_EQ(rows[2].first, "2 Corvette 1 · holding");
  EXPECT_EQ(rows[7].first, "Teammates");
  EXPECT_EQ(rows[8].first, "Frigate 7 · pilot");
  EXPECT_EQ(out.acts, (std::vector<PanelAct>{Act{act::SelectOwn{ship(1)}}}));
  bool connector = false;
  for (const auto& call : h.context.on(kPanelsLayer)) {
    if (const auto* line = std::get_if<RecordingUiContext::Line>(&call)) {
      // The connector runs the full height of the follower's row, from 81 to 125, at its indented
      // left edge.
      connector = connector || (line->from == Vec2{36, 81} && line->to == Vec2{36, 125} && line->stroke.colour == palette::kTeam);
    }
  }
  EXPECT_TRUE(connector) << "the follower's green connector down its left edge";
}

TEST(FleetPanel, RowIconsShowOrderWeaponsLocksAndThreats) {
  PanelHarness h;
  h.rig.magazine(1, 12);
  // This order engages the lasers but not the missiles, hence the white ✶ and the muted ⇡12 below.
  h.rig.stands(1, 10);
  h.rig.lock(1, 11, 20);
  h.rig.lock(10, 1, 20);
  // The extra tick leaves this lock unfinished, while the one from ship 10 is complete: that gives
  // the 1 made of 2 in the warning icon.
  h.rig.lock(11, 1, 20, 60);
  // The ship is looked up again at each call, so orders given later in the test show up. The id
  // must be one the viewer sees, as the result is dereferenced unchecked.
  const auto seen = [&](std::uint64_t id) { return *h.rig.h.c().ships.seen(ship(id), h.rig.h.c().viewer); };
  EXPECT_EQ(row_icons(seen(1), h.in()),
            (std::vector<RowIcon>{
                {"■", "Its order: holding", palette::kText, 0},
                {"✶", "Lasers: white while engaged, yellow while its heading blocks them", palette::kWhite, 0},
                {"⇡12", "Missiles left: white while engaged", palette::kMuted, 0},
                {"◎1", "Locks it holds or is making, of its 2", palette::kMuted, 0},
                {"⚠1/2", "Enemy locks on it: 1 made, of 2", palette::kAlarm, 1},
            }));
  // Icons for weapons the ship lacks and for threats it doesn't face are left out rather than
  // shown empty, so an icon's position in the list depends on the ship.
  EXPECT_EQ(row_icons(seen(7), h.in()),
            (std::vector<RowIcon>{{"■", "Its order: holding", palette::kText, 0},
                                  {"◎0", "Locks it holds or is making, of its 1", palette::kMuted, 0}}))
      << "an unarmed scout";
  h.rig.stands(4, std::nullopt, std::nullopt, 1);
  EXPECT_EQ(row_icons(seen(4), h.in()).at(0).text, "⛓");
  EXPECT_EQ(row_icons(seen(4), h.in()).at(2).text, "⇡") << "no magazine known";
}

}  // namespace
}  // namespace vey_client::play::ui::panels::fleet
