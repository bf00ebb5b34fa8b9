// The panel frame: the pen's click gate and its drawing on a recording context, row clicks in a
// pick mode and on double clicks, rows cut to their panel, the owner and order words, and the pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/panels.hpp"
#include "vey-client/src/play/ui/panels/pen.hpp"
#include "vey-client/src/play/ui/panels/rows.hpp"
#include "vey-client/tests/support/ui/ui_rig.hpp"
#include "vey-client/tests/support/ui/recording_context.hpp"
#include "vey-common/tests/logging/capture.hpp"

namespace vey_client::play::ui::panels {
namespace {

using namespace ui::testing;
using pass::testing::RecordingUiContext;

// The row spans x 100 to 300 and y 100 to 122, so kInRow at {150, 110} lies inside it. The tests
// below move the pointer just far enough to leave it: {150, 130} is under the row, and {250, 110}
// is on the row but past a panel that ends at x 200.
const Rect kRow{{100, 100}, {300, 122}};
const Vec2 kInRow{150, 110};

// A frame of the panels over the weapons rig's match, its clicks set by the test.
struct PanelRig {
  // Built afresh from the rig at each call, so a test changes the rig or the banner first and then
  // calls again. Both presses count as begun on the panels unless a test says otherwise, which
  // leaves that part of the click gate open.
  PanelsIn in(bool primary_on_ui = true, bool secondary_on_ui = true) {
    return PanelsIn{.now = rig.now, .ui = rig.ui, .settings = rig.settings, .bindings = rig.bindings,
                    .view = rig.view, .drawn_origin = {}, .problems = {}, .pick_banner = banner, .time = {20, 0.0f},
                    .primary_press_on_ui = primary_on_ui, .secondary_press_on_ui = secondary_on_ui};
  }
  // The release stays in the context until the next call replaces it, so several clicks_on calls
  // after one release all see the same click.
  void release(bool primary, bool twice = false, bool secondary = false, Vec2 at = kInRow) {
    context.releases = pass::Released{at, primary, twice, secondary};
  }
  // Each call makes a new pen, which works out the gate from the state of that moment, and starts
  // with an empty list, so the result holds just the acts of this one row.
  std::vector<PanelAct> clicks_on(const Item& item, const Act& own, std::optional<Rect> clip = {}) {
    Pen pen = frame_pen(context, in());
    if (clip) pen = pen.clipped(*clip);
    std::vector<PanelAct> acts;
    row_clicks(pen, in(), banner, item, kRow, own, acts);
    return acts;
  }

  UiRig rig{weapons_match()};
  RecordingUiContext context{{1280, 720}};
  std::optional<PickLook> banner;
};

const Item kFrigate2{ui::item::Ship{ship(10)}};
// The row's own act, passed in by the caller. Seeing it come back unchanged shows that no pick
// mode took the click over.
const Act kPickIt{act::SelectItem{kFrigate2}};

// The radial menu and a covering window close the gate for both buttons, while the press's origin
// is tracked for each button apart. In the last case the primary press began on the picture but
// the secondary one did not, so the secondary click still counts.
TEST(PanelFrame, TheGateClosesWithTheRadialMenuAWindowOverThePanelOrAPressOnThePicture) {
  struct Case {
    const char* what;
    bool radial = false;
    bool window = false;
    bool primary_on_ui = true;
    bool clicked;
  };
  const Case cases[] = {
      {"a click on the panel", false, false, true, true},
      {"the radial menu open", true, false, true, false},
      {"a menu window over the panel", false, true, true, false},
      {"a press that began on the picture", false, false, false, false},
  };
  for (const Case& c : cases) {
    PanelRig p;
    p.release(true, false, true);
    if (c.radial) p.rig.ui.hover.radial = Radial{{}, kFrigate2, std::nullopt, {640, 360}};
    // The window's rectangle contains kInRow, so the pointer is over the window and the row at
    // once.
    if (c.window) p.context.under.push_back(Rect{{90, 90}, {400, 400}});
    const Pen pen = frame_pen(p.context, p.in(c.primary_on_ui));
    EXPECT_EQ(pen.clicked, c.clicked) << c.what;
    EXPECT_EQ(pen.secondary_clicked, !c.radial && !c.window) << c.what;
    pen.row(kRow, std::nullopt);
    // The first call sets the clip and the second is the hover fill, hence index 1 below.
    const auto calls = p.context.on(kPanelsLayer);
    ASSERT_EQ(calls.size(), 2u) << c.what << ": the hover fill shows even while clicks are gated";
    EXPECT_EQ(std::get<RecordingUiContext::RectFill>(calls[1]), (RecordingUiContext::RectFill{kRow, 0.0f, palette::kHover}));
  }
}

// A double click comes as two releases. The first gives the click act by itself; the second,
// marked as twice, gives the click act again and then the focus act, so picking must be harmless
// to repeat. A secondary release in the same frame adds the radial menu last, opened at the
// pointer. The vectors are compared whole, so the order counts.
TEST(PanelFrame, ADoubleClickAppendsTheClickActThenTheFocusActInTheSecondReleasesFrame) {
  PanelRig p;
  p.release(true);
  EXPECT_EQ(p.clicks_on(kFrigate2, kPickIt), (std::vector<PanelAct>{kPickIt})) << "the first release";
  p.release(true, true, true);
  EXPECT_EQ(p.clicks_on(kFrigate2, kPickIt),
            (std::vector<PanelAct>{kPickIt, Act{act::FollowItem{kFrigate2}}, panel_act::OpenRadial{kFrigate2, kInRow}}));
  p.release(true, true, false, Vec2{150, 130});
  EXPECT_TRUE(p.clicks_on(kFrigate2, kPickIt).empty()) << "outside the row";
}

// The row reaches x 300 but the panel ends at 200. The same cut must hold for clicks and for the
// reported rectangle, or a click could land on a part of the row that isn't shown.
TEST(PanelFrame, ARowIsClickedOnlyInsideItsPanelAndReportedCutToIt) {
  PanelRig p;
  const Rect panel{{0, 0}, {200, 400}};
  p.release(true, false, false, Vec2{250, 110});
  EXPECT_TRUE(p.clicks_on(kFrigate2, kPickIt, panel).empty()) << "the part of the row past the panel";
  p.release(true, false, false, Vec2{150, 110});
  EXPECT_EQ(p.clicks_on(kFrigate2, kPickIt, panel).size(), 1u);

  PanelsOut out;
  // Rows are reported before their panel: see_through gathers those waiting, files them under its
  // name and cuts them to its rectangle, here from x 300 back to 200.
  out.row("Frigate 1", kRow);
  out.see_through("fleet", panel);
  ASSERT_EQ(out.rows.size(), 1u);
  EXPECT_EQ(out.rows[0].rows[0].second, (Rect{{100, 100}, {200, 122}}));
  EXPECT_EQ(out.seen, (std::vector<Rect>{panel}));
  // A comparison with NaN is false, so what a min or max returns then depends on the order of its
  // arguments. These checks fix that order: the NaN of the row or of the given clip survives
  // instead of turning into the panel's edge. They use isnan because NaN doesn't equal itself.
  const float nan = std::nanf("");
  const Rect undecided = cut(Rect{{nan, 5}, {50, nan}}, panel);
  EXPECT_TRUE(std::isnan(undecided.min.x) && std::isnan(undecided.max.y)) << "an undecided cut keeps the row's value";
  const Pen pen = frame_pen(p.context, p.in()).clipped(Rect{{nan, 10}, {100, nan}});
  EXPECT_TRUE(std::isnan(pen.clip.min.x) && std::isnan(pen.clip.max.y)) << "an undecided clip keeps the given value";
  EXPECT_EQ(pen.clip.max.x, 100.0f);
}

// Two conditions turn a click into the mode's act: the item is among the banner's candidates, and
// the draft in the slot has an act for that kind of item. If either fails, the row's own act comes
// back.
TEST(PanelFrame, APickModeTurnsARowClickIntoItsActOnlyForTheItemsItUses) {
  PanelRig p;
  p.rig.select(1);
  p.rig.ui.drafts.slot = drafting::OrbitCentre{};
  const Item volley{ui::item::Volley{picture::testing::missile(40)}};
  const Item rock{ui::item::Rock{0}};
  // The volley is listed as a candidate on purpose, so that its fallback below comes from the
  // orbit draft and not from the list.
  p.banner = PickLook{"Orbit", "", "", {kFrigate2, rock, volley}, {}};
  p.release(true);
  EXPECT_EQ(p.clicks_on(kFrigate2, kPickIt), (std::vector<PanelAct>{Act{act::OrbitItem{ui::item::Ship{ship(10)}}}}));
  EXPECT_EQ(p.clicks_on(rock, kPickIt), (std::vector<PanelAct>{Act{act::OrbitItem{ui::item::Rock{0}}}}));
  const Act pick_volley{act::SelectItem{volley}};
  EXPECT_EQ(p.clicks_on(volley, pick_volley), (std::vector<PanelAct>{pick_volley})) << "no orbit round a volley";
  p.rig.ui.drafts.slot = drafting::ApproachTarget{};
  EXPECT_EQ(p.clicks_on(kFrigate2, kPickIt), (std::vector<PanelAct>{Act{act::ApproachShip{ship(10)}}}));
  p.rig.ui.drafts.slot = drafting::FormationLead{};
  EXPECT_EQ(p.clicks_on(kFrigate2, kPickIt), (std::vector<PanelAct>{Act{act::Lead{ship(10)}}}));
  // The draft is still FormationLead, which accepted this ship a moment ago, so the shorter list
  // alone brings the own act back.
  p.banner->candidates = {rock};
  EXPECT_EQ(p.clicks_on(kFrigate2, kPickIt), (std::vector<PanelAct>{kPickIt})) << "not among the banner's items";
}

TEST(PanelFrame, ThePenWritesByItsAnchorAndCutsEveryShapeToItsClip) {
  PanelRig p;
  // No button is released, and the pointer is put outside the clip, away from all that is drawn.
  p.release(false, false, false, Vec2{1000, 1000});
  const Pen pen = frame_pen(p.context, p.in()).clipped(Rect{{0, 0}, {640, 360}});
  // Fixed metrics: 13-point text is 6.5 points a character and 16.25 points high.
  const Rect centred = pen.say(Anchor::kBottom, "ab", {pass::Family::Rajdhani500, 13.0f},
                               Premul{236, 239, 241, 255}, {100, 50});
  EXPECT_EQ(centred, (Rect{{93.5f, 33.75f}, {106.5f, 50.0f}}));
  const Rect empty = pen.say(Anchor::kTopLeft, "", {}, {}, {10, 10});
  EXPECT_EQ(empty.min, (Vec2{10, 10}));
  const Rect heading = pen.heading("Fleet", Premul{143, 224, 138, 255}, {20, 20});
  EXPECT_EQ(heading.min, (Vec2{20, 20}));
  const auto calls = p.context.on(kPanelsLayer);
  ASSERT_EQ(calls.size(), 4u) << "clip and text twice; empty text paints nothing";
  EXPECT_EQ(std::get<RecordingUiContext::Clip>(calls[0]).rect, (Rect{{0, 0}, {640, 360}}));
  const auto& words = std::get<RecordingUiContext::Text>(calls[3]);
  EXPECT_EQ(words.runs.at(0).text, "FLEET");
  EXPECT_EQ(words.runs.at(0).style.colour, (Premul{143, 224, 138, 255}));
  EXPECT_EQ(words.runs.at(0).style.family, pass::Family::Rajdhani600);

  PanelsOut out;
  // The tip's area is cut like a drawn shape, from {700, 400} to {640, 360}, so the pointer can't
  // call it up from beyond the clip.
  pen.tip(out, Rect{{600, 300}, {700, 400}}, "Its key");
  EXPECT_EQ(out.tips.at(0), (std::pair<Rect, std::string_view>{Rect{{600, 300}, {640, 360}}, "Its key"}));
  const Pen tips = pen.on(pass::Order::Tooltip, "tips");
  EXPECT_EQ(tips.clip, (Rect{{0, 0}, {1280, 720}})) << "another layer starts over the whole screen";
}

TEST(PanelFrame, OwnerNamesAndOrderWordsReadThePictureAndTheOrdersOnTheirWay) {
  PanelRig p;
  p.rig.h.c().lobby.emplace(picture::testing::player(2),
                            picture::testing::lobby_player(2, vey_protocol::seat::Lobby{vey_protocol::Team::Alpha}));
  EXPECT_EQ(owner_name(std::nullopt, p.rig.view), "the station");
  EXPECT_EQ(owner_name(picture::testing::player(2), p.rig.view), "pilot");
  EXPECT_EQ(owner_name(picture::testing::player(9), p.rig.view), "?");

  // Returns a copy of the ship as it stands now, so it is called again after each change of
  // orders. The ship must be visible to the viewer, since the result is dereferenced unchecked.
  const auto seen = [&](std::uint64_t id) { return *p.rig.h.c().ships.seen(ship(id), p.rig.h.c().viewer); };
  EXPECT_EQ(doing(seen(1), p.in()), "holding") << "an own ship with no order";
  EXPECT_FALSE(doing(seen(12), p.in()).has_value()) << "a teammate's ship with no order";

  // Distances under a kilometre are in metres, then in kilometres with one decimal. 9949 gives
  // 9.9, but 9950 would round to 10.0 and is written as plain 10.
  const auto orbit_words = [&](std::uint32_t radius) {
    p.rig.h.c().ships.standing(ship(1), proto::StandingOrders{proto::movement::Orbit{proto::orbit_centre::Rock{0},
                                                                                     radius, {}},
                                                              std::nullopt, std::nullopt, std::nullopt});
    return doing(seen(1), p.in());
  };
  EXPECT_EQ(orbit_words(999), "orbit Rock r 999 m");
  EXPECT_EQ(orbit_words(9949), "orbit Rock r 9.9 km");
  EXPECT_EQ(orbit_words(9950), "orbit Rock r 10 km");

  // The order on its way hides the standing orbit of 9950 m, and the trailing dots mark it as
  // unanswered. The orbit itself is untouched, which is why a refusal can bring its words back.
  ASSERT_TRUE(p.rig.ui.send(proto::Order{ship(1), proto::command::Movement{proto::movement::Formation{
                                                      ship(10), proto::Slot{0, 0, 0}}}},
                            p.rig.in()));
  EXPECT_EQ(doing(seen(1), p.in()), "formation on Frigate 2 ⋯") << "until it is answered";
  p.rig.ui.watch.shown.ship(ship(1)).movement->status = picture::orders::order_status::Refused{proto::RejectReason::ShipGone, 30};
  EXPECT_EQ(doing(seen(1), p.in()), "orbit Rock r 10 km") << "after a refusal, the current order again";
  p.rig.stands(4, std::nullopt, std::nullopt, 1);
  EXPECT_EQ(doing(seen(4), p.in()), "formation on Frigate 1");
}

TEST(PanelFrame, TheLockListsFollowALockTakenOrDroppedByTheNextFrame) {
  PanelRig p;
  PanelsOut out;  // kept across the frames, as the panel pass keeps it
  // The texts that tell of enemy locks on the viewer's ships: the fleet row's threat icon and the
  // overview's locker count.
  const auto frame = [&] {
    // Without this the calls of earlier frames would be counted again.
    p.context.clear();
    panels(p.context, p.in(), out);
    std::vector<std::string> warned;
    for (const auto& recorded : p.context.calls()) {
      const auto* text = std::get_if<RecordingUiContext::Text>(&recorded.call);
      if (text == nullptr) continue;
      for (const auto& run : text->runs) {
        // The top bar's network warning starts with the same sign, but in() passes no problems, so
        // it can't mix in.
        if (run.text.starts_with("⚠")) warned.emplace_back(run.text);
      }
    }
    return warned;
  };
  const std::vector<std::string> none = frame();
  p.rig.lock(10, 1, 20);
  const std::vector<std::string> taken = frame();
  EXPECT_GT(taken.size(), none.size());
  EXPECT_NE(std::ranges::find(taken, "⚠1/1"), taken.end()) << "the fleet row's threat";
  // The same lock is reported as dropped. Comparing with the whole first list catches a count left
  // over in the reused record.
  p.rig.lock(10, 1, 21, std::nullopt, true);
  EXPECT_EQ(frame(), none) << "the lock dropped";
}

TEST(PanelFrame, ThePassRunsItsTwelveStepsInTheirSpans) {
  const vey_common::logging::testing::SpansOnThisThread spans;
  PanelRig p;
  PanelsOut out;
  panels(p.context, p.in(), out);
  // Names, number and order must all match, so a step added to the pass needs its entry in
  // kStepSpans at the same place.
  EXPECT_EQ(spans.names(), (std::vector<std::string>(kStepSpans.begin(), kStepSpans.end())));
}

TEST(PanelFrame, EarlierPanelsRowsStayReadableAsLaterPanelsAreReported) {
  PanelsOut out;
  // Enough panels and rows that the record's lists and text room grow several times.
  for (int p = 0; p < 50; ++p) {
    for (int r = 0; r < 20; ++r) {
      // The string passed in dies at the end of this statement, so the record has to keep its own
      // copy of the text. The names and row texts are views into that room and must stay valid
      // while it grows.
      out.row(std::string("panel ") + std::to_string(p) + " row " + std::to_string(r), Rect{{0, 0}, {1000, 1000}});
    }
    out.see_through(out.text().format("panel {}", p), Rect{{10, 10}, {20, 20}});
  }
  ASSERT_EQ(out.rows.size(), 50u);
  for (int p = 0; p < 50; ++p) {
    EXPECT_EQ(out.rows[p].name, "panel " + std::to_string(p));
    ASSERT_EQ(out.rows[p].rows.size(), 20u);
    EXPECT_EQ(out.rows[p].rows[7].first, "panel " + std::to_string(p) + " row 7");
    EXPECT_EQ(out.rows[p].rows[7].second, (Rect{{10, 10}, {20, 20}})) << "cut to its panel";
  }
  // The views aren't rewritten by a move, so the text they point at must keep its address when the
  // record changes hands.
  const PanelsOut moved = std::move(out);
  EXPECT_EQ(moved.rows[3].rows[0].first, "panel 3 row 0") << "a moved record keeps its views";
}

TEST(PanelFrame, ThePassStartsFromAnEmptyRecordThatKeepsItsRoom) {
  PanelRig p;
  PanelsOut out;
  out.acts.reserve(16);
  // Leaves one panel in both rows and seen, so a pass that failed to clear either list would show
  // here.
  out.see_through("stale", Rect{});
  panels(p.context, p.in(), out);
  EXPECT_TRUE(out.acts.empty());
  for (const PanelRows& rows : out.rows) EXPECT_NE(rows.name, "stale") << "the last frame's rows are gone";
  EXPECT_EQ(out.seen.size(), out.rows.size()) << "only this frame's panels";
  // Emptying the lists must not free them, so that a record reused each frame doesn't allocate
  // again.
  EXPECT_GE(out.acts.capacity(), 16u);
}

}  // namespace
}  // namespace vey_client::play::ui::panels
