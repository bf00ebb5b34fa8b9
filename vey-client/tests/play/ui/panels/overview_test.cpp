// The overview panel: its place and capped height, the heading's counts, the contact rows with
// their locking count, distance and lock word, the volley rows, and the clicks on a row.
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/overview.hpp"

#include <gtest/gtest.h>

#include "vey-client/tests/support/ui/panel_harness.hpp"

namespace vey_client::play::ui::panels::overview {
namespace {

using testing::PanelHarness;
using ui::testing::ship;
namespace proto = vey_protocol;

// The overview's reported rows, or none when it did not report itself.
std::optional<PanelRows> reported(const PanelsOut& out) {
  for (const PanelRows& rows : out.rows) {
    if (rows.name == "overview") return rows;
  }
  return std::nullopt;
}

std::vector<std::string> row_texts(const PanelRows& rows) {
  std::vector<std::string> texts;
  for (const auto& row : rows.rows) texts.emplace_back(row.first);
  return texts;
}

// Compares whole painted texts and not parts of them, so a heading painted in two pieces has to be
// looked up piece by piece.
bool painted(const PanelHarness& h, std::string_view text) {
  const auto texts = h.texts();
  return std::ranges::find(texts, text) != texts.end();
}

TEST(OverviewPanel, AnEmptyOverviewIs59HighAndSaysNoContacts) {
  PanelHarness h;
  PanelsOut out;
  show(h.pen(), h.in(), std::nullopt, std::nullopt, out);
  const auto rows = reported(out);
  ASSERT_TRUE(rows);
  // The 59 holds the heading's 17, one row of 22 for the "No contacts" line, and 20 of padding,
  // half above and half below. An empty list therefore takes as much room as a single contact.
  const Rect panel{{1280 - 314, 10}, {1280 - 10, 10 + 59}};
  EXPECT_EQ(rows->rect, panel) << "22 + 17 + 20 high, 304 wide, 10 in from the top right";
  EXPECT_EQ(row_texts(*rows), (std::vector<std::string>{"No contacts"}));
  EXPECT_EQ(out.solid, (std::vector<Rect>{panel}));
  EXPECT_TRUE(painted(h, "OVERVIEW · 0 CONTACTS"));
}

// Twenty contacts would need 20 × 22 + 17 + 20 = 477 points. Under an item panel ending at 400 the
// overview starts at 410 and may take 720 - 410 - 250 = 60. Under one ending at 500 that sum is
// -40, which is held at zero so that the rectangle never turns upside down.
TEST(OverviewPanel, ThePanelSitsUnderTheItemPanelAndAShortWindowLeavesItNoHeight) {
  const Rect screen{{0, 0}, {1280, 720}};
  struct Case {
    std::optional<Rect> item;
    std::size_t contacts;
    std::size_t volleys;
    Rect expected;
  };
  const Case cases[] = {
      {std::nullopt, 0, 0, {{966, 10}, {1270, 69}}},
      {Rect{{966, 10}, {1270, 200}}, 1, 0, {{966, 210}, {1270, 269}}},             // 10 under the item panel
      {std::nullopt, 3, 2, {{966, 10}, {1270, 10 + 66 + 17 + 44 + 17 + 20}}},      // both sections
      {Rect{{966, 10}, {1270, 400}}, 20, 0, {{966, 410}, {1270, 470}}},            // 250 kept free below
      {Rect{{966, 10}, {1270, 500}}, 20, 0, {{966, 510}, {1270, 510}}},            // the cap below zero: no height
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rect(screen, c.item, c.contacts, c.volleys), c.expected) << c.contacts << " contacts";
  }

  // On a window 200 points high neither the fleet nor the overview is painted or takes clicks.
  PanelHarness h({1280, 200});
  // With 200 points of height the room left is 200 - 10 - 250, below zero, although there is a
  // contact to list. The whole panels step is run, since a panel without height must also stay out
  // of the solid areas and the drawing.
  h.rig.select(1);
  h.draw(1, 0);
  h.draw(10, 300);
  const auto run = h.run_panels();
  for (const PanelRows& rows : run.out.rows) {
    EXPECT_NE(rows.name, "overview");
    EXPECT_NE(rows.name, "fleet");
  }
  for (const Rect& solid : run.out.solid) {
    EXPECT_LE(solid.min.y, solid.max.y) << "no inverted solid rectangle";
    // 966 is the overview's left edge, 1280 - 314.
    EXPECT_NE(solid.min.x, 966.0f) << "no overview";
  }
  for (const auto& call : h.context.on(kPanelsLayer)) {
    if (const auto* fill = std::get_if<pass::testing::RecordingUiContext::ConvexFill>(&call)) {
      for (const Vec2 p : fill->points) EXPECT_NE(p.x, 1270.0f) << "no panel shape along the overview's right edge";
    }
  }
}

// Ship 10 is drawn first but is farther away, so the order of the rows has to come from the
// distance. The warning counts the viewer's ships that a contact locks: ship 10 locks ships 1 and
// 2, ship 11 only ship 2.
TEST(OverviewPanel, ContactRowsReadNearestFirstWithTheirLocksAndDistance) {
  PanelHarness h;
  h.rig.select(1);
  h.draw(1, 0);
  h.draw(2, 50);
  h.draw(10, 1500);
  h.draw(11, 300);
  h.rig.lock(10, 1, 20);
  h.rig.lock(10, 2, 20, 40);  // being made: it still counts
  h.rig.lock(11, 2, 20);
  // The selected ship's own lock, done at tick 50. Thirty ticks from the render tick 20 make the
  // 1.5 s in that contact's row.
  h.rig.lock(1, 11, 20, 50);  // 1.5 s from the render time
  PanelsOut out;
  show(h.pen(), h.in(), std::nullopt, std::nullopt, out);
  const auto rows = reported(out);
  ASSERT_TRUE(rows);
  EXPECT_EQ(row_texts(*rows), (std::vector<std::string>{"◆ Corvette 2 · ? · ⚠1 · 300 m · ◐ 1.5 s",
                                                        "◆ Frigate 2 · ? · ⚠2 · 1.5 km"}));
  // (The lobby does not list player 3, so the owner reads "?".)
  EXPECT_TRUE(painted(h, "OVERVIEW · 2 CONTACTS"));
  EXPECT_EQ(rows->rows[0].second, (Rect{{976, 37}, {1260, 59}})) << "the first row 10 + 17 below the top";
  EXPECT_EQ(rows->rows[1].second, (Rect{{976, 59}, {1260, 81}}));

  // The locking count in red, 6 right of the name line, and its tip.
  const auto& calls = h.context.on(kPanelsLayer);
  // The count is painted as a text of its own with a single run, which is what lets it have
  // another colour than the rest of the line.
  const auto count = std::ranges::find_if(calls, [](const auto& call) {
    const auto* text = std::get_if<pass::testing::RecordingUiContext::Text>(&call);
    return text != nullptr && text->runs.size() == 1 && text->runs[0].text == "⚠2";
  });
  ASSERT_NE(count, calls.end());
  EXPECT_EQ(std::get<pass::testing::RecordingUiContext::Text>(*count).runs[0].style.colour, palette::kAlarm);
  EXPECT_TRUE(std::ranges::find(out.tips, std::string_view("Locking 2 of your ships"),
                                &std::pair<Rect, std::string_view>::second) != out.tips.end());
  EXPECT_TRUE(std::ranges::find(out.tips, std::string_view("Distance from Frigate 1"),
                                &std::pair<Rect, std::string_view>::second) != out.tips.end());

  // Contacts are taken from the drawn rows, so removing the row is enough, even though the ship's
  // locks are still there. The heading then has to use the singular.
  h.rig.h.gpu.rows->erase(ship(10));  // no longer drawn: no contact
  PanelsOut one;
  show(h.pen(), h.in(), std::nullopt, std::nullopt, one);
  EXPECT_TRUE(painted(h, "OVERVIEW · 1 CONTACT"));
}

// Built by hand so that the choice of word is tested alone. Ship 11 is both held and the active
// target, and active wins over "LOCKED". A lock being made shows (50 - 20) / 20 = 1.5 s, and a
// target without a lock gets no word.
TEST(OverviewPanel, TheLockWordFollowsTheSelectedShipsLock) {
  Reads reads;
  reads.selected_locks = {
      {proto::lock_state::Making{50}, ship(1), ship(10), 20},
      {proto::lock_state::Held{}, ship(1), ship(11), 20},
      {proto::lock_state::Held{}, ship(1), ship(12), 21},
  };
  reads.active = ship(11);
  const vey_render::view::RenderTime time{20, 0.0f};
  EXPECT_EQ(lock_word(reads, ship(10), time),
            (LockWord{"◐ 1.5 s", palette::kText, "The selected ship is locking it: seconds left"}));
  EXPECT_EQ(lock_word(reads, ship(11), time),
            (LockWord{"◆ ACTIVE", palette::kWhite, "The selected ship's active target: a weapon key engages it"}));
  EXPECT_EQ(lock_word(reads, ship(12), time), (LockWord{"LOCKED", palette::kAlarm, "Locked by the selected ship"}));
  EXPECT_EQ(lock_word(reads, ship(20), time), std::nullopt);
  // Ten ticks past the end would be -0.5 s.
  EXPECT_EQ(lock_word(reads, ship(10), {60, 0.0f})->text, "◐ 0.0 s") << "a made-at tick passed counts 0";
}

TEST(OverviewPanel, TheDistanceTipNamesTheSelectedShipOrThePivot) {
  PanelHarness h;
  EXPECT_EQ(Reads::of(h.in()).distance_tip, "Distance from the camera's pivot");
  h.rig.select(2);
  EXPECT_EQ(Reads::of(h.in()).distance_tip, "Distance from Corvette 1");
}

// Inbound means an enemy volley at one of the viewer's own ships, so two of these four count. The
// rows list all four, nearest first and whoever fired them, and mark the one the camera follows.
TEST(OverviewPanel, VolleysFollowTheContactsAndTheHeadingCountsThoseInbound) {
  PanelHarness h;
  h.rig.select(1);
  h.draw(1, 0);
  h.volley(101, 10, 1, false, 100);   // at the viewer's own ship
  h.volley(102, 11, 2, false, 2000);  // at the viewer's own ship
  h.volley(103, 10, 12, false, 50);   // at a teammate's ship: not inbound
  h.volley(104, 1, 10, true, 500);    // ours
  h.rig.ui.camera.rig.follow(camera::Followed{camera::Followed::Kind::Volley, 0, 104}, std::nullopt);
  PanelsOut out;
  show(h.pen(), h.in(), std::nullopt, std::nullopt, out);
  EXPECT_TRUE(painted(h, " · 2 INBOUND"));
  const auto rows = reported(out);
  ASSERT_TRUE(rows);
  // Ship 1 is drawn but is the viewer's own, and the shooters are not drawn, so the contact
  // section falls back to its single line above the volleys.
  EXPECT_EQ(row_texts(*rows), (std::vector<std::string>{"No contacts", "Volleys",
                                                        "➤ ×4 Frigate 2 → Frigate 7 · 50 m",
                                                        "➤ ×4 Frigate 2 → Frigate 1 · 100 m",
                                                        "➤ ×4 Frigate 1 → Frigate 2 · 500 m · focused",
                                                        "➤ ×4 Corvette 2 → Corvette 1 · 2.0 km"}));
  // From left to right: the "No contacts" row, a heading, the four volley rows, the other heading
  // and the padding.
  EXPECT_EQ(rows->rect.max.y - rows->rect.min.y, 22 + 17 + 4 * 22 + 17 + 20);
  EXPECT_TRUE(std::ranges::find(out.tips, std::string_view("Enemy volleys in flight at your ships"),
                                &std::pair<Rect, std::string_view>::second) != out.tips.end());
}

// The contact's row runs from 37 to 59, the "Volleys" heading from there to 76 and the volley's
// row on to 98. Adding 11 aims at the middle of a row, and 59 + 5 hits the heading, which must do
// nothing.
TEST(OverviewPanel, AClickOnARowPicksItsItem) {
  PanelHarness h;
  h.rig.select(1);
  h.draw(1, 0);
  h.draw(10, 300);
  h.volley(101, 10, 1, false, 100);
  struct Case {
    float y;
    std::optional<PanelAct> act;
  };
  const Case cases[] = {
      {37 + 11, PanelAct{Act{act::SelectItem{Item{ui::item::Ship{ship(10)}}}}}},
      {59 + 17 + 11, PanelAct{Act{act::SelectItem{Item{ui::item::Volley{*proto::MissileId::make(101)}}}}}},
      {59 + 5, std::nullopt},  // the "Volleys" heading
  };
  for (const Case& c : cases) {
    h.release(true, {1100, c.y});
    // A new output for each click keeps the acts of one case out of the next.
    PanelsOut out;
    show(h.pen(), h.in(), std::nullopt, std::nullopt, out);
    EXPECT_EQ(out.acts, c.act ? std::vector<PanelAct>{*c.act} : std::vector<PanelAct>{}) << "at y " << c.y;
  }
}

}  // namespace
}  // namespace vey_client::play::ui::panels::overview
