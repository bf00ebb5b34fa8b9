// The selected-item panel: its buttons by the lock and the pick modes, the buttons' flow in rows,
// the locking names, a picked ship's shield and hull bars, a picked volley's title and line, and a
// picked rock's panel with its single "Focus" button and its click.
#include "vey-client/src/play/ui/panels/item.hpp"

#include <gtest/gtest.h>

#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/tests/support/ui/panel_harness.hpp"
#include "vey-client/tests/support/ui/panel_queries.hpp"

namespace vey_client::play::ui::panels::item {
namespace {

using testing::PanelHarness;
using ui::testing::ship;
using keys::CommandKind;
using pass::testing::RecordingUiContext;

// The width of the lit part of the bar painted in `colour` (the track under it is another colour).
std::optional<float> lit_width(const PanelHarness& h, Premul colour) {
  // Takes the first fill of that colour, so the colour must not be used by an earlier rectangle on
  // the layer. An empty bar still has a fill of width 0; no value means that no bar was painted at
  // all.
  for (const auto& call : h.context.on(kPanelsLayer)) {
    const auto* fill = std::get_if<RecordingUiContext::RectFill>(&call);
    if (fill != nullptr && fill->colour == colour) return fill->rect.max.x - fill->rect.min.x;
  }
  return std::nullopt;
}

// The colour of the first text painted as `text`.
std::optional<Premul> colour_of(const PanelHarness& h, std::string_view text) {
  // Compares just the first run, and the whole of it, so a text that merely begins with the words
  // isn't found.
  for (const auto& call : h.context.on(kPanelsLayer)) {
    const auto* t = std::get_if<RecordingUiContext::Text>(&call);
    if (t != nullptr && !t->runs.empty() && t->runs[0].text == text) return t->runs[0].style.colour;
  }
  return std::nullopt;
}

// Lets a test compare which buttons there are and their order, without spelling out acts and keys.
std::vector<std::string> labels(const std::vector<Button>& made) {
  std::vector<std::string> found;
  for (const Button& b : made) found.push_back(b.label);
  return found;
}

TEST(ItemPanel, TheLockButtonFollowsTheSelectedShipsLock) {
  PanelHarness h;
  const Item enemy{ui::item::Ship{ship(10)}};
  // Lock, approach, orbit and point to are orders for the selected ship, so without one just the
  // camera's button is left.
  EXPECT_EQ(labels(buttons(h.in(), enemy)), (std::vector<std::string>{"Focus"})) << "no ship selected";
  h.rig.select(1);
  EXPECT_EQ(labels(buttons(h.in(), enemy)), (std::vector<std::string>{"Lock", "Approach", "Orbit", "Point to", "Focus"}));
  EXPECT_EQ(buttons(h.in(), enemy)[0], (Button{"Lock", Act{act::LockTarget{ship(10), 0}}, keys::Command{CommandKind::Lock}}));
  h.rig.lock(1, 11, 20);
  // With this second lock ship 1 has used both of its locks, and neither is on the picked ship,
  // which is what turns the label to "full".
  h.rig.lock(1, 20, 20);
  EXPECT_EQ(buttons(h.in(), enemy)[0].label, "Lock (full)") << "its click still asks for the lock";
  EXPECT_EQ(buttons(h.in(), enemy)[0].act, (Act{act::LockTarget{ship(10), 0}}));
  // Tick 68 is 48 ticks after tick 20, and at 20 ticks a second that is 2.4 s. A lock on the
  // picked ship itself goes before "full", and the click now asks to give it up.
  h.rig.lock(1, 10, 20, 68);  // 2.4 s after the render time
  EXPECT_EQ(buttons(h.in(), enemy)[0], (Button{"Locking 2.4 s", Act{act::UnlockTarget{ship(10), 0}},
                                               keys::Command{CommandKind::Lock}}));
  // One tick later 47 ticks remain, 2.35 s, which is shown as 2.3. The countdown follows the
  // render time and needs no new lock data.
  h.time = {21, 0.0f};
  EXPECT_EQ(buttons(h.in(), enemy)[0].label, "Locking 2.3 s");
  // The same pair without a completion tick is a finished lock, so the countdown gives way to
  // "Unlock".
  h.rig.lock(1, 10, 20);
  EXPECT_EQ(buttons(h.in(), enemy)[0].label, "Unlock");

  EXPECT_EQ(labels(buttons(h.in(), Item{ui::item::Ship{ship(12)}})),
            (std::vector<std::string>{"Follow", "Orbit", "Point to", "Focus"}))
      << "a teammate's ship: no lock, and follow";
  EXPECT_EQ(labels(buttons(h.in(), Item{ui::item::Ship{ship(1)}})), (std::vector<std::string>{"Focus"}))
      << "the selected ship itself";
}

// The buttons are 20 high with gaps of 4 both ways. The third would end at 208 + 100 = 308, past
// 284, so it starts a row at 24. The 300-wide one fits no row and gets one to itself, and nothing
// can follow it there.
TEST(ItemPanel, ButtonsFlowInRowsOf284WithALoneWideButtonOverhanging) {
  const std::vector<float> widths{100, 100, 100, 300, 50};
  EXPECT_EQ(flow(widths), (std::vector<Rect>{{{0, 0}, {100, 20}},
                                             {{104, 0}, {204, 20}},
                                             {{0, 24}, {100, 44}},
                                             {{0, 48}, {300, 68}},
                                             {{0, 72}, {50, 92}}}));
  // With the gap, 140 + 4 + 140 is exactly 284, so the limit is inclusive.
  const std::vector<float> exact{140, 140};
  EXPECT_EQ(flow(exact)[1], (Rect{{144, 0}, {284, 20}})) << "a right edge at 284 still fits";
  // Capitals are made for painting; the button's own label keeps its case, as the label checks in
  // the test above show.
  EXPECT_EQ(label_job("Point to").text, "POINT TO");
  EXPECT_EQ(label_job("Point to").run().style.spacing, 0.88f);
}

TEST(ItemPanel, TheLockingLineNamesTheOwnShipsInLockOrder) {
  PanelHarness h;
  // Each lock gives its state, the locker, the target and a tick. Ship 2 stands before ship 1 on
  // purpose: the line keeps the order of the list and doesn't sort. The lock by ship 11 is
  // skipped, and target 99, unknown to the view, becomes "a ship".
  const std::vector<picture::SeenLock> locks{
      {vey_protocol::lock_state::Held{}, ship(10), ship(2), 20},
      {vey_protocol::lock_state::Held{}, ship(11), ship(1), 20},
      {vey_protocol::lock_state::Held{}, ship(10), ship(1), 21},
      {vey_protocol::lock_state::Held{}, ship(10), ship(99), 21},
  };
  KeptText text;
  EXPECT_EQ(locking(locks, ship(10), h.rig.view, text), "⚠ locking Corvette 1, Frigate 1, a ship");
  EXPECT_EQ(locking(locks, ship(12), h.rig.view, text), "") << "a ship that locks none";
}

TEST(ItemPanel, APickedEnemyShowsTheOwnShipsItIsLockingUnderItsName) {
  PanelHarness h;
  h.rig.draw(1, {0, 0, 0});
  h.rig.draw(10, {0, 0, -128000});
  h.rig.select(1);
  h.rig.ui.selection.item = Item{ui::item::Ship{ship(10)}};
  // A first pass without any locks shows that the line appears because of them, and not for every
  // enemy.
  PanelsOut before;
  ASSERT_TRUE(show(h.pen(), h.in(), before));
  ASSERT_EQ(before.rows.size(), 1u);
  for (const auto& row : before.rows[0].rows) EXPECT_FALSE(row.first.starts_with("⚠")) << row.first;
  h.rig.lock(10, 2, 20);
  h.rig.lock(10, 1, 21);
  h.rig.lock(11, 3, 21);
  // The second pass fills its own output, so the single panel counted below comes from this call
  // and not from the first.
  PanelsOut out;
  ASSERT_TRUE(show(h.pen(), h.in(), out));
  ASSERT_EQ(out.rows.size(), 1u);
  const auto& rows = out.rows[0].rows;
  // Stops the test here if rows are missing, before the second one is read by position.
  ASSERT_GE(rows.size(), 3u);
  // The locks come sorted by their target, whatever order they were made in.
  EXPECT_EQ(rows[1].first, "⚠ locking Frigate 1, Corvette 1") << "under the name, another locker's lock left out";
}

// The bars are 284 wide. Frigate 2: shield 500 of 500, hull 250 of 1000. The station: a shield of
// 1000 from tick 0 regaining 2 a second, 1002 at tick 20, and hull 3000, of the match's 2000 and 4000.
TEST(ItemPanel, APickedShipsBarsAreItsShieldAndHullSharesAndAStationsMaximaComeFromTheMatch) {
  // The frigate has 500 / 500 × 284 = 284 of shield and 250 / 1000 × 284 = 71 of hull. The station
  // has 1002 / 2000 = 0.501 of its shield and 3000 / 4000 × 284 = 213 of hull.
  const struct {
    const char* what;
    std::uint64_t picked;
    bool running;
    float shield;
    float hull;
  } cases[] = {
      {"an enemy frigate", 10, false, 284.0f, 71.0f},
      {"the station in a running match", 20, true, 284.0f * 0.501f, 213.0f},
      {"the station with no strengths from the match: empty bars", 20, false, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    PanelHarness h;
    h.draw(c.picked, 500);
    // Without a running match the station's maxima are unknown, and the shares must come out as 0
    // instead of being divided by nothing.
    if (c.running) h.rig.h.c().status = ui::testing::running_match();
    h.rig.ui.selection.item = Item{ui::item::Ship{ship(c.picked)}};
    PanelsOut out;
    ASSERT_TRUE(show(h.pen(), h.in(), out)) << c.what;
    const auto shield = lit_width(h, palette::kShield);
    const auto hull = lit_width(h, palette::kText);
    // Checks that both bars were painted, not that they are wider than 0: the station's empty bars
    // pass here and are measured below.
    ASSERT_TRUE(shield && hull) << c.what;
    EXPECT_NEAR(*shield, c.shield, 1e-3) << c.what;
    EXPECT_NEAR(*hull, c.hull, 1e-3) << c.what;
  }
}

// Ship 1 is drawn at the origin and selected; each volley lies along x from it.
TEST(ItemPanel, APickedVolleyShowsItsCountItsSidesColourAndItsRouteDistanceAndSpeed) {
  // The three launchers give three colours: the viewer's own ship, a teammate's and an enemy's,
  // though the first two both read "ours". The distances cover metres, a decimal kilometre and
  // rounding, where 9950 m becomes 10 km.
  const struct {
    std::uint64_t launcher;
    std::uint64_t target;
    bool alpha;
    float x_m;
    std::uint16_t count;
    const char* title;
    Premul colour;
    const char* sub;
  } cases[] = {
      {1, 10, true, 600, 7, "Volley ×7", palette::kOwn, "ours · Frigate 1 → Frigate 2 · 600 m · 50 m/s"},
      {12, 11, true, 9950, 3, "Volley ×3", palette::kTeam, "ours · Frigate 7 → Corvette 2 · 10 km · 50 m/s"},
      {11, 2, false, 1200, 2, "Volley ×2", palette::kAlarm, "enemy · Corvette 2 → Corvette 1 · 1.2 km · 50 m/s"},
  };
  for (const auto& c : cases) {
    PanelHarness h;
    h.draw(1, 0);
    h.rig.select(1);
    h.volley(300, c.launcher, c.target, c.alpha, c.x_m, c.count);
    // Sets the velocity of the volley just added, which is the last in the list, so this must
    // follow the line above. The speed shown is its length: 30 and −40 give 50 m/s.
    h.rig.ui.watch.volleys.back().velocity = {30.0f, 0.0f, -40.0f};
    h.rig.ui.selection.item = Item{ui::item::Volley{picture::testing::missile(300)}};
    PanelsOut out;
    const auto panel = show(h.pen(), h.in(), out);
    ASSERT_TRUE(panel) << c.title;
    EXPECT_EQ(panel->min, (Vec2{966, 10})) << c.title;
    ASSERT_EQ(out.rows.size(), 1u);
    const auto& rows = out.rows[0].rows;
    ASSERT_EQ(rows.size(), 3u) << "title, line and buttons: no bars for a volley";
    EXPECT_EQ(rows[0].first, c.title);
    EXPECT_EQ(colour_of(h, c.title), c.colour) << c.title;
    EXPECT_EQ(rows[1].first, c.sub);
    EXPECT_TRUE(rows[2].first.ends_with("Focus")) << rows[2].first;
    EXPECT_FALSE(lit_width(h, palette::kShield)) << "no bars";
  }
  // The item still names a volley that this harness never had, as happens when one is spent while
  // picked. The panel must then stay away rather than show stale data.
  PanelHarness gone;
  gone.rig.ui.selection.item = Item{ui::item::Volley{picture::testing::missile(300)}};
  PanelsOut out;
  EXPECT_FALSE(show(gone.pen(), gone.in(), out)) << "a volley no longer shown has no panel";
}

TEST(ItemPanel, APickedRockShowsItsSizeAndFocusesOnAClick) {
  PanelHarness h;
  PanelsOut none;
  EXPECT_FALSE(show(h.pen(), h.in(), none)) << "nothing picked";
  // There are no rocks yet, so position 3 is out of range. The item must be checked against the
  // scene before it is used.
  h.rig.ui.selection.item = Item{ui::item::Rock{3}};
  EXPECT_FALSE(show(h.pen(), h.in(), none)) << "no such rock";
  h.add_rock();
  h.rig.ui.selection.item = Item{ui::item::Rock{0}};
  // This comes to (996, 89), inside the button at (976, 79) to (1260, 99).
  h.release(true, {966 + 10 + 20, 51 + 18 + 10 + 10});
  PanelsOut out;
  const auto panel = show(h.pen(), h.in(), out);
  ASSERT_TRUE(panel);
  // The width of 304 is the 284 of content with 10 on both sides. The bottom edge at 109 leaves
  // the same 10 under the button.
  EXPECT_EQ(*panel, (Rect{{966, 10}, {1270, 10 + 79 + 20}}));
  EXPECT_EQ(out.solid, (std::vector<Rect>{*panel}));
  ASSERT_EQ(out.rows.size(), 1u);
  const auto& rows = out.rows[0].rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].first, "Rock");
  EXPECT_EQ(rows[1].first, "0 m across · 0 m") << "no shape loaded; measured from the camera's focus on it";
  // The lone button spans the full content width, and its row text puts the key before the label.
  EXPECT_EQ(rows[2], (std::pair<std::string_view, Rect>{"E Focus", Rect{{976, 79}, {1260, 99}}}));
  EXPECT_EQ(out.acts, (std::vector<PanelAct>{Act{act::FollowItem{Item{ui::item::Rock{0}}}}}));
}

}  // namespace
}  // namespace vey_client::play::ui::panels::item
