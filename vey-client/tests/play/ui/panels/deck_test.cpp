// The deck's frame and left column: its size on narrow and wide windows, its columns, the respawn
// countdown without a ship, the shield and hull figures and bars, and the ship's lines moving down
// under an enemy-locks line.
#include "vey-client/src/play/ui/panels/deck.hpp"

#include <gtest/gtest.h>

#include "vey-client/src/play/ui/palette.hpp"

#include "vey-client/tests/support/ui/panel_harness.hpp"
#include "vey-client/tests/support/ui/panel_rows.hpp"

namespace vey_client::play::ui::panels::deck {
namespace {

using testing::PanelHarness;
using testing::owned;
using ui::testing::ship;

TEST(DeckPanel, TheDeckIsAtMostAThousandWideWithItsColumnsFromTheInnerEdges) {
  const Layout narrow = layout(Rect{{0, 0}, {700, 600}});
  // 700 less a margin of 10 on each side is 680, under the limit, so the deck takes all of it.
  EXPECT_EQ(narrow.deck, (Rect{{10, 437}, {690, 590}}));
  const Layout wide = layout(Rect{{0, 0}, {1400, 800}});
  // 1400 leaves more than the limit of 1000, so the deck is centred with 200 on either side.
  EXPECT_EQ(wide.deck, (Rect{{200, 637}, {1200, 790}}));
  EXPECT_EQ(wide.inner, (Rect{{214, 649}, {1186, 778}})) << "972 wide, 129 high";
  // The grid keeps 330 and the two gaps 16 each; the two other columns share the rest: (972 - 330
  // - 32) / 2 = 305.
  EXPECT_EQ(wide.column, 305.0f);
  EXPECT_EQ(wide.left, (Rect{{214, 649}, {519, 778}}));
  EXPECT_EQ(wide.middle, (Rect{{535, 649}, {840, 778}}));
  EXPECT_EQ(wide.grid, (Rect{{856, 649}, {1186, 778}}));
}

TEST(DeckPanel, WithoutAShipOnlyTheRespawnCountdownRoundedUp) {
  // The respawn is at tick 62. From tick 20 that is 42 ticks, or 2.1 s at 20 ticks a second,
  // rounded up to 3, so 0 is not shown before the time is reached.
  const struct {
    vey_render::view::RenderTime time;
    const char* row;
  } cases[] = {{{20, 0.0f}, "Respawning in 3 s"},  // 2.1 s to go
               {{62, 0.0f}, "Respawning in 0 s"}};
  for (const auto& c : cases) {
    PanelHarness h;
    // The countdown is read from the player's own seat in the lobby, so the entry has to exist
    // before the pass.
    h.rig.h.c().lobby.emplace(picture::testing::player(1),
                              picture::testing::lobby_player(1, vey_protocol::seat::Respawning{vey_protocol::Team::Alpha, 62}));
    h.time = c.time;
    PanelsOut out;
    const Rect deck = show(h.pen(), h.in(), out);
    EXPECT_EQ(deck, layout(Rect{{0, 0}, {1280, 720}}).deck);
    // The deck is solid even with no ship, and the rectangle returned is the one reported.
    EXPECT_EQ(out.solid, (std::vector<Rect>{deck}));
    ASSERT_EQ(out.rows.at(0).rows.size(), 1u);
    EXPECT_EQ(out.rows[0].rows[0].first, c.row);
  }
  // A fresh harness has neither a selected ship nor a seat waiting to respawn.
  PanelHarness playing;
  PanelsOut out;
  (void)show(playing.pen(), playing.in(), out);
  EXPECT_TRUE(out.rows.at(0).rows.empty()) << "no ship and no respawn: the frame alone";
}

// Frigate 1's record holds hull 640 and a stored shield of 180 regenerating from tick 0 at 2 a
// second, of 1000 and 500: at tick t the shield is min(500, 180 + floor(2 × t / 20)).
TEST(DeckPanel, TheShieldAndHullFiguresAreTheRecordsWithTheShieldRegainedByTheRenderTick) {
  // Worked for the first rows: at tick 20 the shield is 180 + 2 = 182, which is 3.64 tenths of 500
  // and lights 4; at tick 620 it is 180 + 62 = 242, 4.84 tenths, and lights 5. At tick 4020 the
  // sum of 582 is held to 500.
  const struct {
    const char* what;
    vey_protocol::Tick tick;
    // A record newer than the render tick must not take shield away: 7 stays 7. A hull of 1200 is
    // held to the class's 1000, so neither the figure nor the bar goes past full.
    std::optional<vey_protocol::Health> health;  // in place of the rig's
    const char* row;
    int shield_lit;  // of ten segments, one lit for any part of a tenth
    int hull_lit;
  } cases[] = {
      {"a second after the record's tick", 20, std::nullopt, "shd 182/500 · hul 640/1000", 4, 7},
      {"31 s on", 620, std::nullopt, "shd 242/500 · hul 640/1000", 5, 7},
      {"regained past the full shield", 4020, std::nullopt, "shd 500/500 · hul 640/1000", 10, 7},
      {"a render tick before the record's own", 20, vey_protocol::Health{ship(1), {1000, 7}, 30},
       "shd 7/500 · hul 1000/1000", 1, 10},
      {"a hull above the class's", 20, vey_protocol::Health{ship(1), {1200, 0}, 20}, "shd 0/500 · hul 1000/1000", 0,
       10},
  };
  for (const auto& c : cases) {
    PanelHarness h;
    h.rig.select(1);
    // Replaced after the selection and before the pass, so the deck reads this record.
    if (c.health) h.rig.h.c().ships.held(ship(1))->health = *c.health;
    h.time = {c.tick, 0.0f};
    PanelsOut out;
    (void)show(h.pen(), h.in(), out);
    EXPECT_EQ(out.rows.at(0).rows.at(2).first, c.row) << c.what;
    const float t = layout(Rect{{0, 0}, {1280, 720}}).inner.min.y;
    int shield = 0;
    int hull = 0;
    for (const auto& call : h.context.on(kPanelsLayer)) {
      const auto* fill = std::get_if<pass::testing::RecordingUiContext::RectFill>(&call);
      // Only fills within the bars' band, 44 to 56 under the inner top, are counted; a fill in the
      // same colours elsewhere on the layer would spoil the count.
      if (fill == nullptr || fill->rect.min.y < t + 44 || fill->rect.max.y > t + 56) continue;
      shield += fill->colour == palette::kShield ? 1 : 0;
      hull += fill->colour == palette::kText ? 1 : 0;
    }
    EXPECT_EQ(shield, c.shield_lit) << c.what;
    EXPECT_EQ(hull, c.hull_lit) << c.what;
  }
  PanelHarness unknown;
  unknown.rig.select(1);
  // The ship itself is still held, but without its health record both figures read "?" rather than
  // zero.
  unknown.rig.h.c().ships.held(ship(1))->health.reset();
  PanelsOut out;
  (void)show(unknown.pen(), unknown.in(), out);
  EXPECT_EQ(out.rows.at(0).rows.at(2).first, "shd ? · hul ?") << "no health record";
}

TEST(DeckPanel, TheShipsLinesMoveDownUnderEnemyLocks) {
  PanelHarness h;
  // Ship 4 is led by ship 1, which gives the deck its "leads 1" line.
  h.rig.stands(4, std::nullopt, std::nullopt, 1);
  h.rig.select(1);
  const float t = layout(Rect{{0, 0}, {1280, 720}}).inner.min.y;
  // Each call uses its own output, which is gone on return, so the rows are handed back with their
  // own copies of the texts.
  const auto rows_of = [&] {
    PanelsOut out;
    (void)show(h.pen(), h.in(), out);
    return owned(out.rows.at(0).rows);
  };
  const auto centre = [](Rect r) { return (r.min.y + r.max.y) / 2; };
  auto rows = rows_of();
  // Checked before indexing, so that a missing row ends the test instead of reading past the end.
  ASSERT_EQ(rows.size(), 5u + 4 + 10) << "the left column's, the orders column's four, then the grid's ten";
  EXPECT_EQ(rows[0].first, "Frigate 1 Frigate");
  EXPECT_EQ(rows[1].first, "0 m/s · alt ?") << "not drawn";
  EXPECT_EQ(rows[3].first, "no active target: select an enemy, R locks it");
  EXPECT_EQ(centre(rows[3].second), t + 83);
  EXPECT_EQ(rows[4].first, "leads 1 · hold Shift to command the formation");
  EXPECT_EQ(centre(rows[4].second), t + 101);

  // The enemy, ship 10, locks ship 1: the first argument is the one that locks.
  h.rig.lock(10, 1, 20);
  h.rig.select(1, true);
  rows = rows_of();
  ASSERT_EQ(rows.size(), 6u + 4 + 10);
  EXPECT_EQ(rows[3].first, "⚠ Frigate 2 locked");
  // The active target's line was centred at 83 and is now at 101, one line of 18 lower, because
  // the locks line took its place.
  EXPECT_EQ(centre(rows[4].second), t + 101);
  EXPECT_EQ(rows[5].first, "commanding the formation of 2");
  // The formation line moves by the same 18, from 101 to 119; its words change because the
  // formation is now commanded.
  EXPECT_EQ(centre(rows[5].second), t + 119);
}

}  // namespace
}  // namespace vey_client::play::ui::panels::deck
