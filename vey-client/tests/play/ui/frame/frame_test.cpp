// The in-match frame run whole over scripted inputs: its steps in their spans, the selection kept
// as ships go, toasts of lost ships, clicks and double clicks, camera drags, the drafts' share of
// the dispatch, and the two ways an event used to run on past the stage that handled it.
#include "vey-client/src/play/ui/ui.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "vey-client/src/play/ui/frame/ui_out.hpp"
#include "vey-client/src/play/ui/panels/panels.hpp"
#include "vey-client/tests/play/ui/frame/frame_rig.hpp"
#include "vey-common/tests/logging/capture.hpp"

namespace vey_client::play::ui {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using keys::KeyCode;
using pass::testing::RecordingUiContext;

// The rig's button() puts the number it is given into both number fields of ButtonChanged, so one
// constant serves for a press, a release and a click.
constexpr std::uint8_t kLeft = 0;
constexpr std::uint8_t kRight = 1;
constexpr std::uint8_t kMiddle = 2;

TEST(UiFrame, RunsItsSeventeenStepsInOrderEachInItsSpan) {
  FrameRig rig;
  std::vector<std::string> names;
  {
    // The rig's constructor has already run a frame, so the recorder is made only now and sees the
    // spans of this one frame alone. The names are copied out before the recorder goes at the end
    // of the block.
    const vey_common::logging::testing::SpansOnThisThread spans;
    rig.frame();
    names = spans.names();
  }
  std::erase_if(names, [](const std::string& name) { return !name.starts_with("ui."); });
  // The panel pass's own steps run inside "ui.panels", right after it and in their order.
  const auto panels_at = std::ranges::find(names, "ui.panels");
  ASSERT_NE(panels_at, names.end());
  // The step names after "ui.panels" are read through a raw span, so there must be at least
  // kStepSpans.size() names after it, plus one for "ui.panels" itself. Without this check the
  // comparison could read past the end of the vector.
  ASSERT_GE(names.end() - panels_at, std::ssize(panels::kStepSpans) + 1);
  EXPECT_TRUE(std::ranges::equal(std::span(panels_at + 1, panels::kStepSpans.size()), panels::kStepSpans));
  // The frame's own steps: names with no step of a pass under them.
  std::erase_if(names, [](const std::string& name) { return std::ranges::count(name, '.') != 1; });
  // The filter above keeps names with exactly one dot: "ui.camera" stays, while a name such as
  // "ui.camera.x" would go. The list is compared whole, so a step that is added, dropped or moved
  // in the frame must be changed here too.
  EXPECT_EQ(names, (std::vector<std::string>{"ui.volleys", "ui.toasts", "ui.watch_paths", "ui.keep_selection",
                                             "ui.watch_station", "ui.watch_edge", "ui.camera", "ui.look_under",
                                             "ui.dispatch", "ui.follow", "ui.derived", "ui.view", "ui.panels",
                                             "ui.labels", "ui.cursor", "ui.overlays", "ui.acts"}));
}

// The losses run on one rig, each starting from the selection the one before left. With own ships
// 1, 2 and 3, losing 2 passes on to 3, losing 3 finds no later ship and wraps to 1, and losing 1
// leaves nothing to select.
TEST(UiFrame, ALostSelectedShipGivesWayToTheNextOwnShipThenWrapsThenNone) {
  FrameRig rig;
  EXPECT_EQ(rig.ui.selection.ship, ship(1)) << "the first own ship is selected when none is";
  rig.ui.selection.ship = ship(2);
  struct Step {
    std::uint64_t lost;
    std::optional<std::uint64_t> selected;
  };
  const Step steps[] = {{2, 3}, {3, 1}, {1, std::nullopt}};
  proto::Tick tick = 21;
  for (const Step& step : steps) {
    // A waypoint of the ship about to go is selected anew in each round. Otherwise the check that
    // the waypoint is cleared would hold from the second round on without the frame doing
    // anything.
    rig.ui.selection.waypoint = SelectedWaypoint{ship(step.lost), proto::WaypointId{1}};
    ASSERT_TRUE(rig.h.apply({{tick, proto::ShipGone{ship(step.lost), proto::ship_gone_why::Ended{proto::ship_end::Removed{}}}}},
                            tick));
    // Each loss is applied at a tick of its own, 21, 22 and 23, all after the tick 20 the rig's
    // clock shows.
    ++tick;
    rig.frame();
    const std::optional<proto::ShipId> want = step.selected ? std::optional(ship(*step.selected)) : std::nullopt;
    EXPECT_EQ(rig.ui.selection.ship, want) << "after losing " << step.lost;
    EXPECT_FALSE(rig.ui.selection.waypoint) << "after losing " << step.lost;
  }
}

TEST(UiFrame, LostOwnShipsToastByTheirCause) {
  FrameRig rig;
  const proto::Tick tick = 21;
  ASSERT_TRUE(rig.h.apply(
      {{tick, proto::ShipGone{ship(1), proto::ship_gone_why::Ended{proto::ship_end::DestroyedBy{picture::testing::player(9)}}}},
       {tick, proto::ShipGone{ship(2), proto::ship_gone_why::Ended{proto::ship_end::Removed{}}}},
       {tick, proto::ShipGone{ship(3), proto::ship_gone_why::Ended{proto::ship_end::PlayAreaEdge{}}}}},
      tick));
  rig.frame();
  std::vector<std::string> toasts;
  for (const auto& toast : rig.ui.notices.notes.toasts()) toasts.push_back(toast.text);
  // Three ships are lost but only two toasts come: a ship that was merely removed, here frigate 2,
  // is passed over in silence. The toasts keep the order of the losses, and the destroyer, player
  // 9, is written as "?".
  EXPECT_EQ(toasts, (std::vector<std::string>{"Frigate 1 destroyed by ?", "Frigate 3 destroyed by the play area's edge"}));
  // The entry that made no toast must leave the queue as well, or it would be looked at again in
  // every later frame.
  EXPECT_TRUE(rig.view.contents().lost.empty()) << "the picture's queue is taken whole";
}

TEST(UiFrame, PickingARadialEntryKeepsTheSelectionItMade) {
  // A menu opened from a panel selects its item when an entry is picked; the press that picked
  // must not also start a click whose release clears the selection.
  FrameRig rig;
  // The flag says that the menu comes from a panel, so the item is not selected yet. The Cancel
  // test passes false for a menu opened on the picture and finds its item selected before any
  // frame runs.
  rig.ui.open_radial(Item{item::Ship{ship(5)}}, true, rig.in(), 400, 300);
  ASSERT_EQ(rig.ui.hover.radial->entries.back().label, "Focus");
  // The entries go round clockwise from the top, so the last sits one turn before it.
  const float turn = 2.0f * std::numbers::pi_v<float> / static_cast<float>(rig.ui.hover.radial->entries.size());
  // Screen y grows downwards, so the top is at minus the cosine, and one turn back from it lies to
  // the left, at minus the sine. With four entries, for example, the last would sit straight left
  // of the menu's centre at (400, 300).
  rig.move_to({400 - radial::kEntryDistance * std::sin(turn), 300 - radial::kEntryDistance * std::cos(turn)});
  // Press and release are queued together and dispatched in the same frame. The release therefore
  // comes right after the pick, with no frame between them that could tidy up a click begun by
  // mistake.
  rig.click(kLeft);
  rig.frame();
  EXPECT_FALSE(rig.ui.hover.radial);
  EXPECT_EQ(rig.ui.selection.item, (Item{item::Ship{ship(5)}}));
  EXPECT_EQ(rig.ui.camera.rig.followed().id, ship(5).value()) << "Focus ran";
}

TEST(UiFrame, CancelClosesTheRadialMenuAndNothingElse) {
  FrameRig rig;
  rig.ui.open_radial(Item{item::Ship{ship(5)}}, false, rig.in(), 400, 300);
  ASSERT_EQ(rig.ui.selection.item, (Item{item::Ship{ship(5)}})) << "opened from the picture: selected at once";
  rig.key(KeyCode::Escape);
  rig.frame();
  EXPECT_FALSE(rig.ui.hover.radial);
  EXPECT_EQ(rig.ui.selection.item, (Item{item::Ship{ship(5)}}));
  // The first Escape must be used up by the menu: had it run on to the selection, the item would
  // already be gone at the check above. This one finds no menu and reaches the selection.
  rig.key(KeyCode::Escape);
  rig.frame();
  EXPECT_FALSE(rig.ui.selection.item) << "a second Cancel, with the menu closed, clears it";
}

TEST(UiFrame, ARightPressThatSendsADraftedPathOverAShipOpensNoMenu) {
  FrameRig rig;
  rig.move_to(rig.ship_at(5));
  rig.frame();
  ASSERT_TRUE(rig.ui.hover.under);
  ASSERT_EQ(rig.ui.hover.under->is, (std::variant<under::Handle, under::Leg, under::Ship, under::Rock, under::Volley,
                                            under::Group, under::VolleyGroup>{under::Ship{ship(5)}}));
  // W opens a path draft and the right press, dispatched after it in the same frame, sends it. The
  // pointer is still over ship 5, so a press that ran on after the send would open that ship's
  // radial menu.
  rig.key(KeyCode::KeyW);
  rig.button(kRight, true);
  rig.frame();
  EXPECT_FALSE(rig.ui.hover.radial);
  EXPECT_TRUE(std::holds_alternative<drafting::None>(rig.ui.drafts.slot));
  const auto sent = rig.sent();
  ASSERT_EQ(sent.size(), 1u);
  const auto& movement = std::get<proto::command::Movement>(sent[0].command).movement;
  ASSERT_TRUE(std::holds_alternative<proto::movement::Path>(movement));
  // One waypoint proves that the press sent the draft as it stood and did not first add a point to
  // it.
  EXPECT_EQ(std::get<proto::movement::Path>(movement).path.waypoints().size(), 1u);
}

TEST(UiFrame, AnAltMoveLiftsTheDraftedPointByThePointersRise) {
  FrameRig rig;
  rig.move_to({640, 500});
  rig.frame();
  rig.key(KeyCode::KeyW);
  rig.frame();
  auto* path = std::get_if<drafting::Path>(&rig.ui.drafts.slot);
  ASSERT_TRUE(path);
  const int before = path->draft.points[path->draft.selected].at.grid().y;
  // Alt goes down before the move is queued. The inputs act in order, so the 10 pixels from y =
  // 500 to y = 490 count as a lift and not as a move across the plane.
  rig.modifiers(false, false, true);
  rig.move_to({640, 490});
  rig.frame();
  // The slot is asked again after the frame, because a frame may put another draft into the
  // variant and the earlier pointer would then refer to an object that is gone.
  path = std::get_if<drafting::Path>(&rig.ui.drafts.slot);
  ASSERT_TRUE(path);
  // Grid places count 128 units to the metre, so a rise of 12800 units is the 100 m of the lower
  // bound. The subtraction is done in whole units before the change to float, which keeps it
  // exact.
  const float rise_m = float(path->draft.points[path->draft.selected].at.grid().y - before) / 128.0f;
  // 10 pixels at some 19 km under a 50° field of view on 800 pixels span about 190 m.
  EXPECT_GT(rise_m, 100.0f);
  EXPECT_LT(rise_m, 300.0f);
}

TEST(UiFrame, DoubleClicksNeedASecondPressSoonAndNearAndNeverAThird) {
  struct Press {
    // The time since the press before it in the same case, not since the start: the third press of
    // the first case comes 500 ms after the first but only 200 ms after the second.
    std::chrono::milliseconds after;
    pass::Vec2 at;
    bool double_click;
  };
  struct Case {
    const char* what;
    std::vector<Press> presses;
  };
  // The first case shows that a finished pair is not the start of another: its third press is soon
  // and near enough, yet counts as single. The other two miss on one measure each, time in one and
  // distance in the other, while the other measure is well within reach.
  const Case cases[] = {
      {"0.3 s and 3 px apart, then a third 0.2 s later",
       {{0ms, {50, 50}, false}, {300ms, {53, 50}, true}, {200ms, {53, 50}, false}}},
      {"0.5 s apart", {{0ms, {50, 50}, false}, {500ms, {50, 50}, false}}},
      {"5 px apart", {{0ms, {50, 50}, false}, {100ms, {55, 50}, false}}},
  };
  for (const Case& c : cases) {
    // Each case has a rig of its own, since a press left over from the case before could pair with
    // the first press of this one.
    FrameRig rig;
    for (const Press& press : c.presses) {
      rig.now += press.after;
      rig.move_to(press.at);
      rig.click(kLeft);
      rig.frame();
      ASSERT_TRUE(rig.ui.hover.click) << c.what;
      EXPECT_EQ(rig.ui.hover.click->double_click, press.double_click) << c.what << " at +" << press.after.count() << " ms";
    }
  }
}

TEST(UiFrame, ACameraDragHidesAndHoldsTheCursorDrawsTheCrosshairAndPutsTheCursorBack) {
  FrameRig rig;
  rig.move_to({500, 300});
  rig.button(kMiddle, true);
  // Raw motion is a change and not a place: 20 to the right takes the anchor from (500, 300) to
  // (520, 300), where both the crosshair and the restored cursor are expected.
  rig.queue(pass::RawMotion{20, 0});
  const frame::UiOut dragging = rig.frame();
  EXPECT_TRUE(dragging.cursor.grab);
  EXPECT_FALSE(dragging.cursor.visible);
  EXPECT_FALSE(dragging.cursor.restore);

  const pass::Layer cursor{pass::Order::Tooltip, "cursor"};
  const pass::Stroke stroke{1.5f, pass::Premul{232, 236, 242, 255}};
  // The calls are compared in painting order: the circle, then the right, left, lower and upper
  // arms. Each arm starts on the circle's edge, 5 points from the anchor, and ends 11 points from
  // it, so the right one runs from x = 525 to 531.
  const std::vector<RecordingUiContext::Call> want{
      RecordingUiContext::CircleStroke{{520, 300}, 5.0f, stroke},
      RecordingUiContext::Line{{525, 300}, {531, 300}, stroke},
      RecordingUiContext::Line{{515, 300}, {509, 300}, stroke},
      RecordingUiContext::Line{{520, 305}, {520, 311}, stroke},
      RecordingUiContext::Line{{520, 295}, {520, 289}, stroke},
  };
  EXPECT_EQ(rig.context.on(cursor), want) << "at the anchor, which the mouse's motion moved";

  rig.button(kMiddle, false);
  const frame::UiOut ended = rig.frame();
  // The place to restore is given in the frame that ends the drag; while the drag lasts it is
  // empty, as checked above.
  EXPECT_EQ(ended.cursor.restore, (Point{520, 300}));
  EXPECT_FALSE(ended.cursor.grab);
  EXPECT_TRUE(ended.cursor.visible);
  EXPECT_TRUE(rig.context.on(cursor).empty());
}

TEST(UiFrame, OverAToolkitLayerNothingIsHoveredAndAClickSelectsNothing) {
  FrameRig rig;
  const pass::Vec2 at = rig.ship_at(5);
  // The recording context counts this rectangle as covered by a toolkit layer. It is centred on
  // frigate 5, which the click would otherwise select, so the empty selection is due to the layer
  // and not to a miss.
  rig.context.under.push_back(pass::Rect{{at.x - 50, at.y - 50}, {at.x + 50, at.y + 50}});
  rig.move_to(at);
  rig.click(kLeft);
  rig.frame();
  EXPECT_FALSE(rig.ui.hover.under);
  EXPECT_FALSE(rig.ui.selection.item);
}

TEST(UiFrame, ADoubleClickOnAnEnemyShipFollowsItAtItsFocusDistance) {
  FrameRig rig;
  rig.move_to(rig.ship_at(5));
  // The rig's clock and the pointer stay put between the two clicks, so they are 0 ms and 0 px
  // apart and pair up. The first selects the ship and the second follows it.
  rig.click(kLeft);
  rig.click(kLeft);
  rig.frame();
  EXPECT_EQ(rig.ui.selection.item, (Item{item::Ship{ship(5)}}));
  EXPECT_EQ(rig.ui.camera.rig.followed().id, ship(5).value());
  // The setting counts in diameters, and 2 * 42 is the ship's diameter in metres: a setting of 10,
  // for example, would give 840 m.
  EXPECT_FLOAT_EQ(rig.ui.camera.rig.wanted_m(), 2 * 42.0f * rig.settings.focus_distance_diameters);
}

TEST(UiFrame, RollRightFromTheLastUnitWrapsToTheStepAfterZero) {
  FrameRig rig;
  rig.ui.drafts.slot = drafting::Facing{FacingDraft{std::nullopt, proto::GridPos{}, proto::Direction{0, 0}, 0.0f, 65535}};
  rig.key(KeyCode::KeyE);
  rig.frame();
  const auto* facing = std::get_if<drafting::Facing>(&rig.ui.drafts.slot);
  ASSERT_TRUE(facing);
  // A step is a twenty-fourth of the 65536 units in a full turn, 2730.67 rounded to 2731. Simply
  // adding 2731 to 65535 and wrapping would give 2730, so the roll must land on a step and not
  // just a step's width further on.
  EXPECT_EQ(facing->draft.roll, 2731);
}

TEST(UiFrame, AnEdgeRunStartsAtTheFirstTickOutsideAtMostTheGraceBackAndEndsInside) {
  FrameRig rig;
  // Ship 1 is 101 km out along x from tick 21 on; at tick 20 it was at the centre.
  ASSERT_TRUE(rig.h.apply({{21, proto::ShipWhole{ship(1), picture::testing::wire_motion(21, 101000 * 16)}}}, 21));
  // Of the ticks before 26, the ship was outside at 21 to 25 and inside at 20, so the search
  // backwards stops at 21.
  rig.time = {26, 0.0f};
  rig.frame();
  ASSERT_TRUE(rig.ui.watch.edge_runs.contains(ship(1)));
  EXPECT_EQ(rig.ui.watch.edge_runs.at(ship(1)).since, 21u) << "T - 5: outside at T-1 … T-5, inside at T-6";
  EXPECT_FALSE(rig.ui.watch.edge_runs.contains(ship(2)));

  // With the run forgotten, the next frame has to search back again. At tick 321 the ship has been
  // outside for 300 ticks, but the search reaches back only 200, to 121.
  rig.ui.watch.edge_runs.clear();
  rig.time = {321, 0.0f};
  rig.frame();
  EXPECT_EQ(rig.ui.watch.edge_runs.at(ship(1)).since, 121u) << "T - G: no further back than the grace";
  // A new search at tick 330 would stop at 130, so finding 121 shows that the stored start is used
  // and not worked out again each frame.
  rig.time = {330, 0.0f};
  rig.frame();
  EXPECT_EQ(rig.ui.watch.edge_runs.at(ship(1)).since, 121u) << "a run keeps its start";

  ASSERT_TRUE(rig.h.apply({{331, proto::ShipWhole{ship(1), picture::testing::wire_motion(331, 0)}}}, 331));
  rig.time = {332, 0.0f};
  rig.frame();
  EXPECT_FALSE(rig.ui.watch.edge_runs.contains(ship(1))) << "back inside";
}

TEST(UiFrame, AWaypointMovesOnlyPastThreePixelsAndItsReleaseSendsTheRoundedPath) {
  FrameRig rig;
  // The same point as the waypoint sent below, in grid units: a metre is 128 of these and 16 of
  // the wire's, so one wire unit is 8 grid units.
  const proto::GridPos waypoint{2000 * 128, 0, -10000 * 128};
  rig.stands(1, proto::movement::Path{*proto::Path::make({proto::Waypoint{
                    proto::WaypointId{1}, picture::testing::wire(2000 * 16, 0, -10000 * 16), std::nullopt}})});
  rig.frame();  // the course marks
  const pass::Vec2 at = *rig.screen_of(waypoint);
  rig.move_to(at);
  rig.frame();
  ASSERT_TRUE(rig.ui.hover.under);
  ASSERT_EQ(rig.ui.hover.under->kind(), Under::kHandle);

  rig.button(kLeft, true);
  rig.move_to({at.x + 3.0f, at.y});
  // The limit itself still counts as a click: at exactly 3 px the gesture waits, and only the 3.1
  // px to the side and 40 px down of the next move turn it into a drag.
  rig.frame();
  ASSERT_TRUE(rig.ui.drafts.move);
  EXPECT_EQ(rig.ui.drafts.move->state, MoveGesture::State::Pending) << "3 px";
  rig.move_to({at.x + 3.1f, at.y + 40.0f});
  rig.frame();
  ASSERT_TRUE(rig.ui.drafts.move);
  EXPECT_EQ(rig.ui.drafts.move->state, MoveGesture::State::Dragging) << "past 3 px";
  EXPECT_TRUE(rig.sent().empty());

  rig.button(kLeft, false);
  rig.frame();
  EXPECT_FALSE(rig.ui.drafts.move);
  const auto sent = rig.sent();
  ASSERT_EQ(sent.size(), 1u);
  const auto& path = std::get<proto::movement::Path>(std::get<proto::command::Movement>(sent[0].command).movement).path;
  ASSERT_EQ(path.waypoints().size(), 1u);
  const proto::GridPos moved = path.waypoints()[0].at.grid();
  EXPECT_NE(moved, waypoint);
  // The path is sent in wire units of 8 grid units each, so a dragged point that was not rounded
  // would almost surely leave a remainder here.
  EXPECT_EQ(moved.x % 8, 0) << "on the wire's grid";
  EXPECT_EQ(moved.z % 8, 0);
  EXPECT_EQ(moved.y, 0) << "on its own level plane";
}

TEST(UiFrame, TheCameraGoesHomeOncePerMatchStartAndOnlyForAViewerOnATeam) {
  FrameRig rig;
  picture::Contents& match = rig.h.c();
  match.ships = picture::Ships{};  // no own ships: the team comes from the lobby's seat alone
  match.status = proto::match_status::Starting{100};
  const auto moved_away = CameraRig::placed_at(proto::GridPos{5, 5, 5});
  rig.ui.camera.rig = moved_away;
  rig.frame();
  EXPECT_EQ(rig.ui.camera.rig.focus(), moved_away.focus()) << "no team yet";
  // The start must not be marked as seen while there is no team to go home to. If it were, the
  // viewer who gets a seat a moment later would never be taken there.
  EXPECT_FALSE(rig.ui.camera.match_start_seen);

  match.lobby.insert_or_assign(match.viewer,
                               picture::testing::lobby_player(match.viewer.value(), proto::seat::Playing{proto::Team::Bravo}));
  rig.frame();
  // Bravo's home is 10 km out along x, at 128000 units to the kilometre. The yaw expected below is
  // -153 degrees in radians.
  const proto::GridPos bravo_home{1280000, 0, 0};
  EXPECT_EQ(rig.ui.camera.rig.focus(), bravo_home);
  EXPECT_FLOAT_EQ(rig.ui.camera.rig.distance_m(), 19000.0f);
  EXPECT_FLOAT_EQ(rig.ui.camera.rig.yaw(), -2.6703539f);
  EXPECT_FLOAT_EQ(rig.ui.camera.rig.pitch(), 0.72f);
  EXPECT_EQ(rig.ui.camera.match_start_seen, 100u);

  // The camera is put away from home again, so that a second, unwanted trip would show.
  rig.ui.camera.rig = moved_away;
  // Running carries the same start, 100, as the Starting before it, and it is this number that
  // tells one match from the next. The change of status alone must not move the camera.
  match.status = proto::match_status::Running{100, 5000, {{1, 1}, {1, 1}}, std::nullopt};
  rig.frame();
  EXPECT_EQ(rig.ui.camera.rig.focus(), moved_away.focus()) << "the same start: once";
  match.status = proto::match_status::Starting{6000};
  rig.frame();
  EXPECT_EQ(rig.ui.camera.rig.focus(), bravo_home) << "the next match's start";
}

TEST(UiFrame, ANewMatchStartsWithNothingOfTheLastSelectedDraftedOrLocked) {
  FrameRig rig;
  picture::Contents& match = rig.h.c();
  match.status = proto::match_status::Running{100, 5000, {{1, 1}, {1, 1}}, std::nullopt};
  rig.frame();
  // The last match: frigate 2 selected with the teammate's frigate 4 as the item, the approach
  // pick open, frigate 5 chosen as the active target and a lock on it waiting for its answer.
  rig.ui.selection.ship = ship(2);
  rig.ui.selection.item = Item{item::Ship{ship(4)}};
  rig.ui.drafts.slot = drafting::ApproachTarget{};
  rig.ui.watch.ships[ship(2)].active_target = ActiveTarget{ship(5), 20};
  ASSERT_TRUE(rig.ui.send(proto::Order{ship(2), proto::command::Lock{ship(5)}}, rig.in()));
  // Counts the locks in the shown state of ship 2. A ship without an entry there has none waiting,
  // so an entry dropped as a whole and one emptied of its locks both count as 0.
  const auto locks_waiting = [&] {
    const auto found = rig.ui.watch.shown.ships().find(ship(2));
    return found == rig.ui.watch.shown.ships().end() ? 0u : found->second.locks.size();
  };
  ASSERT_EQ(locks_waiting(), 1u);
  // A frame within the same match comes first. It shows that the selection and the draft outlive
  // an ordinary frame, so that what is gone later was cleared by the new start.
  rig.frame();
  EXPECT_EQ(rig.ui.selection.ship, ship(2)) << "the same match keeps it all";
  EXPECT_TRUE(rig.ui.selection.item);
  EXPECT_TRUE(std::holds_alternative<drafting::ApproachTarget>(rig.ui.drafts.slot));

  // The next match of the session reuses the ship ids.
  match.status = proto::match_status::Running{900, 5000, {{1, 1}, {1, 1}}, std::nullopt};
  rig.frame();
  EXPECT_EQ(rig.ui.selection.ship, ship(1)) << "the first own ship, as at any start";
  EXPECT_FALSE(rig.ui.selection.item);
  EXPECT_FALSE(rig.ui.selection.waypoint);
  EXPECT_TRUE(std::holds_alternative<drafting::None>(rig.ui.drafts.slot));
  // The new match may drop the ship's entry or keep it without its target. Either will do, since
  // ids are reused and only the old target must not carry over to the new ship 2.
  const auto kept = rig.ui.watch.ships.find(ship(2));
  EXPECT_TRUE(kept == rig.ui.watch.ships.end() || !kept->second.active_target);
  EXPECT_EQ(locks_waiting(), 0u);
}

TEST(UiFrame, TheStationWatchKeepsEachTeamsStationLiveThenLastKnownWithinOneMatch) {
  FrameRig rig;
  picture::Contents& match = rig.h.c();
  match.status = proto::match_status::Running{100, 5000, {{5000, 3000}, {6000, 4000}}, std::nullopt};
  ASSERT_TRUE(rig.h.apply({{21, picture::testing::appears(20, std::nullopt, proto::Team::Alpha, 1, 1)},
                           {21, picture::testing::whole(20, 21)},
                           {21, proto::Health{ship(20), {4000, 1000}, 21}}},
                          21));
  // Ticks run at 20 a second, so the 200 ticks from 21 to 221 are the 10 s, and 2 a second over
  // them gives the 20 added to the stored 1000 below.
  rig.time = {221, 0.0f};  // 10 s after the record: the class regains 2 shield a second
  rig.frame();
  ASSERT_TRUE(rig.ui.watch.stations.alpha);
  const StationRecord live = *rig.ui.watch.stations.alpha;
  EXPECT_EQ(live.state, StationRecord::State::Live);
  EXPECT_EQ(live.match_key, 100u);
  EXPECT_EQ(live.hull_max, 5000u) << "a station's strength is the match's";
  EXPECT_EQ(live.shield_max, 3000u);
  EXPECT_EQ(live.hull, 4000u);
  EXPECT_EQ(live.shield, 1020u) << "1000 stored and 20 regained, of the match's 3000";
  EXPECT_FALSE(rig.ui.watch.stations.bravo) << "Bravo's station is not seen";

  // The station goes out of sight but is not destroyed, which is why its record stays, marked as
  // last known.
  ASSERT_TRUE(rig.h.apply({{22, proto::ShipGone{ship(20), proto::ship_gone_why::Unseen{}}}}, 22));
  rig.frame();
  ASSERT_TRUE(rig.ui.watch.stations.alpha);
  EXPECT_EQ(rig.ui.watch.stations.alpha->state, StationRecord::State::LastKnown);
  EXPECT_EQ(rig.ui.watch.stations.alpha->hull, 4000u) << "kept while the match is the same";

  match.status = proto::match_status::Running{200, 5000, {{5000, 3000}, {6000, 4000}}, std::nullopt};
  rig.frame();
  EXPECT_FALSE(rig.ui.watch.stations.alpha) << "another match";
  // Going back to start 100 does not bring the old record back, as the frame of match 200 dropped
  // it. The station is sent again, so that there is a live record for the end of the match to
  // clear.
  match.status = proto::match_status::Running{100, 5000, {{5000, 3000}, {6000, 4000}}, std::nullopt};
  ASSERT_TRUE(rig.h.apply({{23, picture::testing::appears(20, std::nullopt, proto::Team::Alpha, 1, 1)},
                           {23, picture::testing::whole(20, 23)},
                           {23, proto::Health{ship(20), {4000, 1000}, 23}}},
                          23));
  rig.frame();
  ASSERT_TRUE(rig.ui.watch.stations.alpha);
  match.status = proto::match_status::Ended{300, proto::match_result::TimeUp{}};
  rig.frame();
  EXPECT_FALSE(rig.ui.watch.stations.alpha) << "the match stopped running";
}

TEST(UiFrame, OverlaysAreHandedOutOnlyWhenTheyDifferFromTheKeptOnes) {
  FrameRig rig;  // its first frame handed them out
  ASSERT_TRUE(rig.out.overlays);
  EXPECT_FALSE(rig.frame().overlays) << "the same again";
  // NaN is unequal to every value, itself included, so the kept overlays are sure to differ from
  // the new ones whatever leader time the frame works out.
  rig.ui.watch.kept_overlays->leader_s = std::nanf("");
  EXPECT_TRUE(rig.frame().overlays) << "different from the kept ones";
  rig.ui.watch.kept_overlays.reset();  // a new scene keeps none
  EXPECT_TRUE(rig.frame().overlays);
  // The frame before has to store what it handed out. If it did not, the overlays would be handed
  // out again in each frame.
  EXPECT_FALSE(rig.frame().overlays);
}

TEST(UiFrame, APickStatesWordIsPaintedUpperCasedInABoxBesideThePointer) {
  FrameRig rig;
  rig.ui.drafts.slot = drafting::OrbitCentre{};
  rig.move_to({100, 120});
  rig.frame();
  const auto look = rig.ui.pick_look(rig.view);
  ASSERT_TRUE(look);
  std::string word = look->doing;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold for bytes beyond ASCII.
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const pass::TextStyle style{pass::Family::Rajdhani700, 11.0f, pass::Premul{0, 0, 0, 255}, 1.1f};
  const RecordingUiContext::RecordedRun run{word, style};
  // The size is measured by the same recording context the frame paints on, so the expected box
  // fits the word however long it is.
  const pass::Vec2 size = rig.context.lay_out(std::vector<pass::TextRun>{{word, style}}, std::nullopt).size;
  // The box starts 16 right of and 20 below the pointer: (100, 120) gives (116, 140). The text
  // sits 6 in and 1 down from there, at (122, 141), and the same margins on the far sides make the
  // box 12 wider and 2 taller than the word.
  const std::vector<RecordingUiContext::Call> want{
      RecordingUiContext::RectFill{{{116, 140}, {116 + size.x + 12, 140 + size.y + 2}}, 0.0f, look->colour},
      RecordingUiContext::Text{{122, 141}, {run}, std::nullopt, pass::Galley{size, 1}},
  };
  EXPECT_EQ(rig.context.on(pass::Layer{pass::Order::Tooltip, "cursor"}), want);
}

TEST(UiFrame, TheOverlaysNameTheViewerItsTeamAndTheRelationStyles) {
  struct Case {
    const char* what;
    std::optional<proto::Seat> seat;
    proto::Team team;
    std::uint32_t friendly, enemy;
  };
  const Case cases[] = {
      {"on Alpha (its ships)", std::nullopt, proto::Team::Alpha, 0xFF8AE08Fu, 0xFF4A5AFFu},
      {"on no team: neutral colours, written as Bravo", proto::Seat{proto::seat::Lobby{}}, proto::Team::Bravo,
       0xFFF1EFECu, 0xFFF1EFECu},
  };
  for (const Case& c : cases) {
    FrameRig rig;
    // A viewer's own ships also tell its team. They have to go along with the change of seat, or
    // the viewer would still count as on Alpha.
    if (c.seat) {
      rig.h.c().ships = picture::Ships{};
      rig.h.c().lobby.insert_or_assign(picture::testing::player(1), picture::testing::lobby_player(1, *c.seat));
    }
    rig.settings.velocity_leaders = true;
    // The rig's first frame has already handed out overlays. Without this reset, a case in which
    // nothing differs from them would get none to look at.
    rig.ui.watch.kept_overlays.reset();
    const auto overlays = rig.frame().overlays;
    ASSERT_TRUE(overlays) << c.what;
    EXPECT_EQ(overlays->viewer, picture::testing::player(1)) << c.what;
    EXPECT_EQ(overlays->team, c.team) << c.what;
    EXPECT_EQ(overlays->own, (vey_render::overlay::Style{0xFFFFB878u, 1.5f})) << c.what;
    EXPECT_EQ(overlays->friendly, (vey_render::overlay::Style{c.friendly, 1.5f})) << c.what;
    EXPECT_EQ(overlays->enemy, (vey_render::overlay::Style{c.enemy, 1.5f})) << c.what;
    EXPECT_EQ(overlays->leader_s, 10.0f) << c.what;
    EXPECT_FALSE(overlays->path_editing) << c.what;
  }
}

TEST(UiFrame, LosingTheFocusClearsTheModifiersAndDropsAWaypointDragUnsent) {
  FrameRig rig;
  rig.modifiers(true, true, true);
  rig.button(kLeft, true);
  rig.frame();
  rig.ui.drafts.move = MoveGesture{MoveGesture::State::Dragging, ship(1), proto::WaypointId{1}, proto::GridPos{}};
  // The loss of focus is queued before the button's release, as the order decides the outcome: the
  // release must find no drag left, or it would send the moved waypoint.
  rig.queue(pass::FocusChanged{false});
  rig.button(kLeft, false);
  rig.frame();
  EXPECT_EQ(rig.ui.hover.modifiers, Modifiers{});
  EXPECT_FALSE(rig.ui.drafts.move);
  EXPECT_TRUE(rig.sent().empty());
}

TEST(UiFrame, ClickingAShipGroupMarkFramesItsMembers) {
  FrameRig rig;
  rig.settings.push_marks = false;  // the groups are the GPU's
  // Each pair is a member and the root of its group, and the root is listed as a member of itself:
  // ships 5 and 6 both belong to the group of ship 5.
  rig.label_groups.ships = {{ship(5), ship(5)}, {ship(6), ship(5)}};
  rig.frame();
  ASSERT_EQ(rig.ui.labels.groups.size(), 1u);
  const pass::Vec2 a = rig.ship_at(5), b = rig.ship_at(6);
  rig.move_to({(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f});
  rig.frame();
  ASSERT_TRUE(rig.ui.hover.under);
  ASSERT_TRUE(std::holds_alternative<under::Group>(rig.ui.hover.under->is));
  rig.click(kLeft);
  rig.frame();
  // The members' mean place, 5.5 km along x and 10 km ahead.
  EXPECT_EQ(rig.ui.camera.rig.focus(), (proto::GridPos{704000, 0, -1280000}));
  EXPECT_LT(rig.ui.camera.rig.distance_m(), 19000.0f) << "closer in, framing the two";
}

// The hover is found through the frame's own projection: with the pointer left where it was, a
// camera moved 1 km along the row of ships shows the next ship there, and a volley moved into
// view under the pointer is picked.
TEST(UiFrame, AMovedCameraPicksThroughItsNewViewTheNextFrame) {
  FrameRig rig;
  rig.settings.push_marks = false;
  const auto volley = *proto::MissileId::make(601);
  rig.volleys = {{volley, proto::GridPos{4 * 128000, 128000, -1280000}, {}, 3}};
  ASSERT_TRUE(rig.h.apply({{18, picture::testing::missile_whole(601, 0, 5)}}, 20));
  rig.move_to(rig.ship_at(5));
  rig.frame();
  // Copies what is hovered, or gives nothing when nothing is, so that one comparison checks both
  // that there is a hover and what it is.
  const auto under_pointer = [&rig]() -> std::optional<decltype(rig.ui.hover.under->is)> {
    if (!rig.ui.hover.under) return std::nullopt;
    return rig.ui.hover.under->is;
  };
  ASSERT_EQ(under_pointer(), decltype(under_pointer())(under::Ship{ship(5)}));

  // The pointer is not moved. Frigates stand 1 km apart along x, so a camera shifted from 3 km to
  // 4 km shows frigate 6 at the pixel where frigate 5 was.
  rig.ui.camera.rig = CameraRig::placed_at(proto::GridPos{4 * 128000, 0, -1280000});
  rig.frame();
  EXPECT_EQ(under_pointer(), decltype(under_pointer())(under::Ship{ship(6)}));

  // The place is worked out under the shifted camera: 1 km to the side of its focus and 1 km up.
  // Once the camera is back at 3 km, the same pixel shows x = 4 km at that height, which is just
  // where the volley is.
  rig.move_to(*rig.screen_of(proto::GridPos{5 * 128000, 128000, -1280000}));
  rig.frame();
  EXPECT_EQ(under_pointer(), std::nullopt) << "nothing 1 km above ship 5";
  rig.ui.camera.rig = CameraRig::placed_at(proto::GridPos{3 * 128000, 0, -1280000});
  rig.frame();
  EXPECT_EQ(under_pointer(), decltype(under_pointer())(under::Volley{volley}));
}

TEST(UiFrame, ClickingAVolleyGroupMarkFramesItOnItsRootVolley) {
  FrameRig rig;
  rig.settings.push_marks = false;
  const auto volley = [](std::uint64_t id) { return *proto::MissileId::make(id); };
  // Root 601 at one end, so the members' mean (2.83 km along x) is not its place; 2 km above the ships.
  const proto::GridPos root{2 * 128000, 2 * 128000, -1280000};
  rig.volleys = {{volley(601), root, {}, 3},
                 {volley(602), proto::GridPos{320000, 2 * 128000, -1280000}, {}, 2},
                 {volley(603), proto::GridPos{4 * 128000, 2 * 128000, -1280000}, {}, 4}};
  // Volleys known only by their wholes, so their facts are in the picture.
  ASSERT_TRUE(rig.h.apply({{18, picture::testing::missile_whole(601, 0, 5)},
                           {18, picture::testing::missile_whole(602, 0, 5)},
                           {18, picture::testing::missile_whole(603, 0, 5)}},
                          20));
  rig.label_groups.volleys = {{volley(601), volley(601)},
                              {volley(602), volley(601)},
                              {volley(603), volley(601)}};
  rig.frame();
  ASSERT_EQ(rig.ui.labels.volley_groups.size(), 1u);
  // The group's mark stands at the mean of its members: (256000 + 320000 + 512000) / 3 is 362667
  // when rounded. The pointer has to go there and not to the root volley.
  const proto::GridPos mean{362667, 2 * 128000, -1280000};
  rig.move_to(*rig.screen_of(mean));
  rig.frame();
  ASSERT_TRUE(rig.ui.hover.under);
  ASSERT_TRUE(std::holds_alternative<under::VolleyGroup>(rig.ui.hover.under->is));
  // The pose is kept from before the click, because the expected distance is worked out from the
  // rotation and field of view the camera had when the mark was clicked.
  const vey_render::view::CameraPose pose = rig.out.pose;
  rig.click(kLeft);
  rig.frame();
  // A volley group is centred on its root, unlike a ship group, whose click centres on the
  // members' mean.
  EXPECT_EQ(rig.ui.camera.rig.focus(), root);
  // 40 points between the closest pair: 1.25 × the 32-point hold distance, with no 34-point floor.
  const std::vector<proto::GridPos> places{rig.volleys[0].position, rig.volleys[1].position,
                                           rig.volleys[2].position};
  const auto expected = groups::frame_distance(places, root, pose.rotation, 1280.0f, 800.0f, pose.fov, 40.0f);
  ASSERT_TRUE(expected);
  ASSERT_LT(*expected, 19000.0f) << "closer in than the camera was";
  EXPECT_FLOAT_EQ(rig.ui.camera.rig.distance_m(), *expected);
}

TEST(UiFrame, AStationCrowdedAmongShipsFoldsIntoTheirGroupMark) {
  UiRig rig{weapons_match(1)};
  // Bravo's Frigate 2, Corvette 2 and station 20 drawn at one place, 10 km ahead of the camera: the
  // push cannot part three marks so far, and they fold into one group.
  for (const std::uint64_t id : {10, 11, 20}) rig.draw(id, proto::GridPos{0, 0, -1280000});
  rig.ui.camera.rig = CameraRig::placed_at(proto::GridPos{0, 0, -1280000});
  RecordingUiContext context{{1280, 800}};
  for (int frame = 0; frame < 3; ++frame) {
    FrameIn in = rig.in();
    context.clear();
    (void)rig.ui.frame(context, in);
  }
  ASSERT_EQ(rig.ui.labels.groups.size(), 1u);
  // The station is listed with the ships as an equal member, in the order of the ids, and the
  // first of them, frigate 10, is the root.
  EXPECT_EQ(rig.ui.labels.groups[0].members, (std::vector<proto::ShipId>{ship(10), ship(11), ship(20)}));
  EXPECT_EQ(rig.ui.labels.groups[0].root, ship(10));
}

}  // namespace
}  // namespace vey_client::play::ui
