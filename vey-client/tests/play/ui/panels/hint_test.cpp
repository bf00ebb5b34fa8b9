// The hint panel: the line of every pick mode, of every kind under the pointer and of the
// selection, read against the hint tables by hand; the item hint of a rock; and the box that
// stands over the deck without taking clicks.
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/hint.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "vey-client/tests/support/ui/panel_harness.hpp"

namespace vey_client::play::ui::panels::hint {
namespace {

using pass::testing::RecordingUiContext;
using picture::testing::missile;
using testing::PanelHarness;
using ui::testing::ship;

// One row of the table: a name for the failure message, a function that puts a fresh rig into the
// state, and the full line expected from it.
struct Case {
  const char* what;
  std::function<void(ui::testing::UiRig&)> set;
  std::string line;  // with the first preset's keys
};

// The table is also the record of which state wins when several hold. Most rows set a single
// state; the rows that set two show that the first one named takes precedence.
TEST(HintPanel, EachModeAndEachKindUnderThePointerHasItsLine) {
  const Case cases[] = {
      {"the radial menu, even in a pick mode",
       [](auto& r) {
         // Both the menu and a pick mode are set. The menu's line must win, otherwise the hint
         // would describe clicks that the open menu takes for itself.
         r.ui.hover.radial = Radial{{}, Item{ui::item::Rock{0}}, std::nullopt, {640, 360}};
         r.ui.drafts.slot = drafting::OrbitCentre{};
       },
       "release on an entry, or click one · Esc closes"},
      {"placing a path",
       [](auto& r) { r.ui.drafts.slot = drafting::Path{PathDraft{{}, std::nullopt, ship(1)}}; },
       "RMB move here · Shift+RMB and keep adding · Alt height (it stays) · F heading for this leg · LMB drag pan, "
       "wheel zoom · W/Esc cancel"},
      {"aiming a leg's heading",
       [](auto& r) { r.ui.drafts.slot = drafting::Path{PathDraft{{}, FacingDraft{}, ship(1)}}; },
       "move aim the leg's heading, hold Alt to lift · Q/E roll · RMB set, on another ship aim at it · F back to the "
       "place · ⇧F free leg · Esc cancel"},
      {"facing", [](auto& r) { r.ui.drafts.slot = drafting::Facing{FacingDraft{}}; },
       "move aim, hold Alt to lift (it stays) · Q/E roll · RMB set, on another ship aim at it · F/Esc cancel"},
      {"the orbit's centre", [](auto& r) { r.ui.drafts.slot = drafting::OrbitCentre{}; },
       "RMB the orbit's centre: a ship, a rock or a point · D/Esc cancel"},
      {"the orbit's radius", [](auto& r) { r.ui.drafts.slot = drafting::OrbitRadius{OrbitDraft{}}; },
       "move radius, hold Alt to tilt · R reverse · RMB orbit · D/Esc cancel"},
      {"approach", [](auto& r) { r.ui.drafts.slot = drafting::ApproachTarget{}; },
       "RMB the ship to approach or follow, or click its row · A/Esc cancel"},
      {"the formation's leader", [](auto& r) { r.ui.drafts.slot = drafting::FormationLead{}; },
       "RMB the leader, one of your ships, or click its row · G/Esc cancel"},
      {"the formation's slot", [](auto& r) { r.ui.drafts.slot = drafting::FormationSlot{ship(10)}; },
       "move place your slot, hold Alt for its height (it stays) · RMB join · G/Esc cancel"},
      {"a waypoint dragged, over a ship",
       [](auto& r) {
         // The drag and a ship under the pointer are set together: the gesture in progress decides
         // the line, not what it passes over.
         r.ui.drafts.move = MoveGesture{MoveGesture::State::Dragging, ship(1), vey_protocol::WaypointId{1}, {}};
         r.ui.hover.under = Under{under::Ship{ship(1)}};
       },
       "drag move, hold Alt for height · wheel height · release to send"},
      {"a waypoint", [](auto& r) { r.ui.hover.under = Under{under::Handle{ship(1), 0}}; },
       "drag move the waypoint · B delete it · click select it, then F its heading · RMB edit it"},
      {"a path leg", [](auto& r) { r.ui.hover.under = Under{under::Leg{{}, 0, ship(1)}}; }, "RMB insert a waypoint here"},
      {"an own ship", [](auto& r) { r.ui.hover.under = Under{under::Ship{ship(2)}}; },
       "click select · double-click select and focus"},
      {"an enemy ship", [](auto& r) { r.ui.hover.under = Under{under::Ship{ship(10)}}; },
       "LMB select it · R lock it · E focus it · Ctrl+LMB select and lock · weapons fire at the active target"},
      {"a teammate's ship", [](auto& r) { r.ui.hover.under = Under{under::Ship{ship(12)}}; },
       "click select it · double-click select and focus it · RMB what your ship can do to it"},
      {"a rock", [](auto& r) { r.ui.hover.under = Under{under::Rock{0}}; },
       "click select it · double-click select and focus it · RMB what your ship can do to it"},
      {"a volley", [](auto& r) { r.ui.hover.under = Under{under::Volley{missile(40)}}; },
       "LMB select the volley · double-click or E focus it"},
      {"a group mark", [](auto& r) { r.ui.hover.under = Under{under::Group{ship(1)}}; }, "click move the camera to the group"},
      {"a volley group mark", [](auto& r) { r.ui.hover.under = Under{under::VolleyGroup{missile(40)}}; },
       "click zoom in on the volleys and follow them"},
      {"nothing selected", [](auto&) {}, "F1 controls"},
      {"a formation of three commanded",
       [](auto& r) {
         r.stands(4, std::nullopt, std::nullopt, 1);
         // Ship 5 follows ship 4 rather than the leader, and still counts: the formation of 3 is
         // ship 1, ship 4 and ship 5, so followers of followers are included.
         r.stands(5, std::nullopt, std::nullopt, 4);
         // The second argument selects the formation for command. The last case leads a formation
         // too but leaves this out, and gets the single ship's line with a reminder to hold Shift.
         r.select(1, true);
       },
       "commanding the formation of 3: R lock · Z lasers · X missiles · RMB an enemy"},
      {"one ship", [](auto& r) { r.select(1); }, "W move · ⇧W extend the path · Space focus · F1 controls"},
      {"one ship that leads a formation",
       [](auto& r) {
         r.stands(4, std::nullopt, std::nullopt, 1);
         // Ship 1 is selected on its own here, so the usual line stays as it is and the formation
         // adds a part at its end.
         r.select(1);
       },
       "W move · ⇧W extend the path · Space focus · F1 controls · hold Shift to command the formation"},
  };
  for (const Case& c : cases) {
    // A new harness for each case, since a draft or a hover left from the case before could take
    // precedence over the state under test.
    PanelHarness h;
    c.set(h.rig);
    // The line is the text of all bits joined, so this checks wording and order but not which
    // parts are painted as keys. The next test covers that split.
    EXPECT_EQ(choose(h.in()).line(), c.line) << c.what;
  }
}

TEST(HintPanel, KeysAndTextsAreSeparateBitsAndAnUnboundCommandLeavesAnEmptyKey) {
  PanelHarness h;
  h.rig.ui.drafts.slot = drafting::OrbitCentre{};
  // The slash between two keys and the dot between two hints are text bits of their own, so they
  // are painted in the text style and not as part of a key.
  EXPECT_EQ(choose(h.in()).bits(),
            (std::vector<Bit>{bit::Key{"RMB"}, bit::Text{" the orbit's centre: a ship, a rock or a point"},
                              bit::Text{" · "}, bit::Key{"D"}, bit::Text{"/"}, bit::Key{"Esc"}, bit::Text{" cancel"}}));
  // A default set of bindings has no key for any command. "RMB" stays in the line below because it
  // is fixed text, while "D" and "Esc" are looked up and become empty, leaving "/ cancel" with
  // nothing on either side of the slash.
  h.keys = keys::Bindings{};
  EXPECT_EQ(choose(h.in()).line(), "RMB the orbit's centre: a ship, a rock or a point · / cancel");
}

TEST(HintPanel, APickedItemGivesTheActsThatExistForIt) {
  PanelHarness h;
  // The rock must exist before it is picked, as the item names it by its position, 0, and the hint
  // shows its name.
  h.add_rock();
  // A ship has to be selected for the item's line to offer acts such as orbit and point to, since
  // those are orders for that ship.
  h.rig.select(1);
  h.rig.ui.selection.item = Item{ui::item::Rock{0}};
  EXPECT_EQ(choose(h.in()).line(), "D orbit Rock · F point to Rock · E focus it · click in space clears it")
      << "a rock: no approach";
  // An enemy ship adds lock and approach to what a rock offers. The ship's name is repeated in
  // each order but left out of "lock it" and "focus it".
  h.rig.ui.selection.item = Item{ui::item::Ship{ship(10)}};
  EXPECT_EQ(choose(h.in()).line(),
            "R lock it · A approach Frigate 2 · D orbit Frigate 2 · F point to Frigate 2 · E focus it · click in space "
            "clears it");
  h.rig.ui.selection.item = Item{ui::item::Ship{ship(12)}};
  // Calls the item's hint directly with ship 1 as the acting ship, without going through the
  // choice of mode. A teammate's ship is followed instead of approached, under the same key, and
  // offers no lock.
  EXPECT_EQ(on_the_item(h.bindings(), h.rig.view, *h.rig.ui.selection.item, ship(1)).line(),
            "A follow Frigate 7 · D orbit Frigate 7 · F point to Frigate 7 · E focus it · click in space clears it");
}

TEST(HintPanel, TheBoxStandsEightPointsOverTheDeckAndLetsClicksThrough) {
  PanelHarness h;
  // The click falls inside the box, which spans 595.25 to 684.75 across and 592 to 612 down, so
  // the empty acts below mean that it passed through and not that it missed.
  h.release(true, {640, 600});
  PanelsOut out;
  // The deck is centred on x = 640 and its top is at 620. The box takes both from it: its middle
  // from the centre and its bottom edge from the top, less 8.
  const Rect deck{{340, 620}, {940, 720}};
  const Rect box = show(h.pen(), h.in(), deck, out);
  // "F1 controls": a key of 2 mono characters at 11 points (5.5 each) and 9 characters of text at
  // 13 points (6.5 each): 69.5 wide, the box 20 wider, its bottom 8 over the deck.
  EXPECT_EQ(box, (Rect{{640 - 44.75f, 592}, {640 + 44.75f, 612}}));
  // The box is still reported in the rows, but not as a solid area. Listing it there would make it
  // count as a panel that holds the pointer, and the scene under it would lose its clicks.
  EXPECT_TRUE(out.solid.empty());
  EXPECT_TRUE(out.acts.empty());
  ASSERT_EQ(out.rows.size(), 1u);
  EXPECT_EQ(out.rows[0].name, "hint");
  EXPECT_EQ(out.rows[0].rows.at(0).first, "F1 controls");
  const auto calls = h.context.on(kPanelsLayer);
  // The calls are read by position, so a call added before the fill or between the fill and the
  // text shifts these numbers. The fill has square corners and covers exactly the box that was
  // returned.
  EXPECT_EQ(std::get<RecordingUiContext::RectFill>(calls.at(1)), (RecordingUiContext::RectFill{box, 0.0f, palette::kWipe}));
  const auto& text = std::get<RecordingUiContext::Text>(calls.at(3));
  // The first run is the key "F1" and the second is " controls", with its leading space kept in
  // the text part. The widths worked out above depend on this split, as the two styles differ in
  // size.
  EXPECT_EQ(text.runs.at(0).style, kKeyStyle);
  EXPECT_EQ(text.runs.at(1).style, kTextStyle);
}

}  // namespace
}  // namespace vey_client::play::ui::panels::hint
