// Path drafts over a small picture: opening a draft (new, extend, insert, edit), sending a path
// with the ship's undo step, deleting a waypoint, the move gesture and a point's heading; and the
// UI's orbit, contact and formation-lead rules. Orders are read back as the link queued them.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "vey-client/src/play/ui/placing.hpp"
#include "vey-client/tests/support/ui/ui_rig.hpp"

namespace vey_client::play::ui {
namespace {

using namespace vey_client::play::ui::testing;

// Sending replaces the whole path in one order, however many points changed, and puts the movement
// it replaces on the ship's undo queue.
TEST(PathDrafts, ASentPathIsOneOrderAndRemembersTheMovementItReplaces) {
  UiRig rig{draft_match()};
  rig.stands(2, path_of({point(3, 100), point(4, 200)}));
  // Point 4 is moved and point 9 added in the same edit, so an order for each change would show up
  // as more than one.
  const std::vector<proto::Waypoint> edited{point(3, 100), point(4, 250), point(9, 300)};
  EXPECT_TRUE(rig.ui.send_path(ship(2), edited, rig.in()));
  EXPECT_TRUE(rig.ui.send_path(ship(3), {}, rig.in())) << "no waypoints: it holds";
  EXPECT_EQ(rig.sent(), (std::vector<proto::Order>{movement_order(2, path_of(edited)),
                                                   movement_order(3, proto::movement::Holding{})}));
  // The queue holds the old path, not the one just sent: undoing goes back to what the ship was
  // doing before.
  EXPECT_EQ(rig.ui.watch.ships.at(ship(2)).movements,
            (std::deque<std::optional<proto::Movement>>{path_of({point(3, 100), point(4, 200)})}));
  EXPECT_EQ(rig.ui.watch.ships.at(ship(3)).movements, (std::deque<std::optional<proto::Movement>>{std::nullopt}))
      << "an edit with nothing to go back to is an empty undo step";
}

// Two ways to fail, one before the link is tried and one at the link. Neither may leave a trace in
// the undo queue.
TEST(PathDrafts, A33rdPointIsRefusedAndAFailedSendKeepsTheUndoQueue) {
  UiRig rig{draft_match()};
  std::vector<proto::Waypoint> long_path;
  // One point over the limit of 32, each with its own id so that only the count can be at fault.
  for (std::uint8_t id = 1; id <= 33; ++id) long_path.push_back(point(id, 10.0f * id));
  EXPECT_FALSE(rig.ui.send_path(ship(2), long_path, rig.in()));
  ASSERT_TRUE(rig.ui.notices.notes.refusal().has_value());
  EXPECT_EQ(rig.ui.notices.notes.refusal()->text, "A path holds at most 32 waypoints");
  EXPECT_EQ(rig.ui.notices.notes.refusal()->at, kDraftNow);
  EXPECT_FALSE(rig.ui.notices.notes.refused().has_value());
  // The limit is checked before anything is offered to the link, so a path too long never gets
  // that far.
  EXPECT_TRUE(rig.link.offered.empty());

  // Down to 32, the longest path allowed, so the closed link is the only reason left for the
  // second refusal.
  long_path.pop_back();
  rig.link.closed = true;
  EXPECT_FALSE(rig.ui.send_path(ship(2), long_path, rig.in()));
  // The undo step may be stored only after the order has left; stored earlier, an undo would
  // return to a movement that was never replaced.
  EXPECT_FALSE(rig.ui.watch.ships.contains(ship(2))) << "nothing remembered for an order that did not leave";
}

// The queue keeps 30 steps for a ship and drops from the front, so the newest steps survive.
TEST(PathDrafts, The31stRememberedMovementDropsTheOldest) {
  UiRig rig{draft_match()};
  rig.stands(2, path_of({point(1, 0)}));
  // Each send replaces the one before it, still on its way.
  for (int k = 1; k <= 31; ++k) ASSERT_TRUE(rig.ui.send_path(ship(2), {{point(2, float(k))}}, rig.in()));
  // Send 1 remembers the standing path and send k the path of send k - 1. After 31 sends that
  // makes the standing path and paths 1 to 30, one too many; path 31 is in force and not in the
  // queue.
  const auto& movements = rig.ui.watch.ships.at(ship(2)).movements;
  ASSERT_EQ(movements.size(), 30u);
  EXPECT_EQ(movements.front(), path_of({point(2, 1)})) << "the standing path went first";
  EXPECT_EQ(movements.back(), path_of({point(2, 30)}));
}

// Leg n ends at waypoint n, counted from 0, so a point put on it takes index n and pushes that
// waypoint back.
TEST(PathDrafts, InsertingOnALegSplitsItAndPastTheEndAppends) {
  struct Case {
    std::uint64_t leg;
    std::size_t index;
  };
  // With two waypoints the legs that can be split are 0 and 1. Leg 2 lies past the end and leg 99
  // far past it, and both clamp to index 2, an append.
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{99, 2}}) {
    UiRig rig{draft_match()};
    rig.stands(2, path_of({point(3, 100), point(4, 200)}));
    const GridPos picked = at_m(150, 20, 0);
    // The start names its ship, so this works with no ship selected.
    rig.ui.start_placing(placing_start::Insert{picked, c.leg, ship(2)}, rig.in(), rig.projection);
    const PathDraft* draft = rig.draft();
    ASSERT_NE(draft, nullptr) << c.leg;
    ASSERT_EQ(draft->points.size(), 3u);
    EXPECT_EQ(draft->selected, c.index) << c.leg;
    const proto::Waypoint& added = draft->points[c.index];
    // The draft holds places as they go over the wire, so the picked place is compared after the
    // same rounding.
    EXPECT_EQ(added.at, *proto::WirePosition::round(picked));
    // Waypoints are found by id when they are edited, moved or deleted, so a new point must not
    // reuse one already on the path.
    EXPECT_NE(added.id.value, 3);
    EXPECT_NE(added.id.value, 4);
    // The draft's height starts at the picked point's 20 m, so a later height change goes on from
    // where the point is.
    EXPECT_FLOAT_EQ(draft->height, 20.0f);
    EXPECT_FALSE(draft->editing);
  }
}

// Edit looks its waypoint up by id and opens the whole path with that point selected, flagged as
// editing, unlike an insert.
TEST(PathDrafts, EditingReopensAWaypointAndAMissingOneOpensNothing) {
  UiRig rig{draft_match()};
  rig.stands(2, path_of({point(3, 100), point(4, 200, 50)}));
  // Tried first, while the slot is still empty, so that None shows the missing id opened nothing.
  rig.ui.start_placing(placing_start::Edit{ship(2), proto::WaypointId{9}}, rig.in(), rig.projection);
  EXPECT_TRUE(std::holds_alternative<drafting::None>(rig.ui.drafts.slot));
  rig.ui.start_placing(placing_start::Edit{ship(2), proto::WaypointId{4}}, rig.in(), rig.projection);
  ASSERT_NE(rig.draft(), nullptr);
  EXPECT_EQ(rig.draft()->points, (std::vector<proto::Waypoint>{point(3, 100), point(4, 200, 50)}));
  // An index into the points, not an id: waypoint 4 is the second of the two.
  EXPECT_EQ(rig.draft()->selected, 1u);
  EXPECT_TRUE(rig.draft()->editing);
  EXPECT_FLOAT_EQ(rig.draft()->height, 50.0f);
}

// Extend works on the selected ship and places its new point by the pointer, at the end of
// whatever path the ship has.
TEST(PathDrafts, ExtendWithoutAPathStartsFromTheShipAndWithOneAddsAfterItsLastPoint) {
  UiRig rig{draft_match()};
  rig.draw(1, at_m(0, 0, 0));
  rig.ui.selection.ship = ship(1);
  rig.ui.hover.pointer = Point{640, 400};  // level through the ship's plane: the ship's own distance
  rig.ui.start_placing(placing_start::Extend{}, rig.in(), rig.projection);
  ASSERT_NE(rig.draft(), nullptr);
  ASSERT_EQ(rig.draft()->points.size(), 1u);
  // The level ray never meets the ship's plane, so the point keeps the ship's distance along the
  // pointer's bearing. The ship lies right on that bearing, so the point lands on the ship itself.
  EXPECT_EQ(rig.draft()->points[0].at, *proto::WirePosition::round(at_m(0, 0, 0)));

  // The ship gets a path while the first draft is open; the second Extend replaces that draft and
  // reads the path anew.
  rig.stands(1, path_of({point(3, 100), point(4, 200)}));
  rig.ui.start_placing(placing_start::Extend{}, rig.in(), rig.projection);
  ASSERT_NE(rig.draft(), nullptr);
  EXPECT_EQ(ids_of(rig.draft()->points).size(), 3u);
  EXPECT_EQ(rig.draft()->selected, 2u);
  // Only the two old ids are compared, in order; the new point's id may be whatever is free.
  EXPECT_EQ((std::vector<std::uint8_t>{ids_of(rig.draft()->points)[0], ids_of(rig.draft()->points)[1]}),
            (std::vector<std::uint8_t>{3, 4}));

  rig.ui.selection.ship.reset();
  // Emptied by hand, or the draft from the step before would still be in the slot and hide what
  // New did.
  rig.ui.drafts.slot = drafting::None{};
  rig.ui.start_placing(placing_start::New{}, rig.in(), rig.projection);
  EXPECT_TRUE(std::holds_alternative<drafting::None>(rig.ui.drafts.slot)) << "nothing selected";
}

// Deleting sends the path without the point and also mends what pointed at it: the selected
// waypoint, and the open draft with its index.
TEST(PathDrafts, DeletingAWaypointSendsTheRestAndKeepsTheDraftsSelectedPoint) {
  UiRig rig{draft_match()};
  rig.stands(2, path_of({point(3, 100), point(4, 200), point(5, 300)}));
  // Opens the draft on waypoint 5, index 2, so that deleting an earlier point has an index to
  // shift.
  rig.ui.start_placing(placing_start::Edit{ship(2), proto::WaypointId{5}}, rig.in(), rig.projection);
  rig.ui.selection.waypoint = SelectedWaypoint{ship(2), proto::WaypointId{3}};
  rig.ui.delete_point(ship(2), proto::WaypointId{3}, rig.in());
  EXPECT_EQ(rig.sent(), (std::vector<proto::Order>{movement_order(2, path_of({point(4, 200), point(5, 300)}))}));
  EXPECT_FALSE(rig.ui.selection.waypoint.has_value());
  ASSERT_NE(rig.draft(), nullptr);
  // With waypoint 3 gone, the draft's index drops from 2 to 1 so that it still means waypoint 5;
  // left at 2 it would run past the end.
  EXPECT_EQ(rig.draft()->selected, 1u);
  EXPECT_EQ(rig.draft()->points[rig.draft()->selected].id.value, 5);

  rig.ui.delete_point(ship(2), proto::WaypointId{5}, rig.in());
  EXPECT_TRUE(std::holds_alternative<drafting::None>(rig.ui.drafts.slot)) << "its selected point went";
  // The rig's standing path is never updated here, so each delete has to start from the order sent
  // last: {4, 5}, then {4}, then none.
  rig.ui.delete_point(ship(2), proto::WaypointId{4}, rig.in());
  EXPECT_EQ(rig.sent().back(), movement_order(2, proto::movement::Holding{})) << "the only waypoint";
  rig.ui.delete_point(ship(2), proto::WaypointId{4}, rig.in());
  // Three deletes sent an order each; the fourth finds no path to take a waypoint from.
  EXPECT_EQ(rig.sent().size(), 3u) << "nothing to delete: nothing sent";
}

// `drag_moving` hands out the place held by the gesture, for the caller to write to, and gives
// null when there is nothing to drag.
TEST(PathDrafts, AMoveGestureDragsItsWaypointAndEndsWhenTheWaypointIsGone) {
  UiRig rig{draft_match()};
  rig.stands(2, path_of({point(3, 100), point(4, 200)}));
  EXPECT_EQ(rig.ui.drag_moving(rig.view), nullptr);
  rig.ui.drafts.move = MoveGesture{MoveGesture::State::Pending, ship(2), proto::WaypointId{4}};
  // The first call turns the pending gesture into a drag and fills in the waypoint's own place, so
  // the drag starts without a jump.
  GridPos* moved = rig.ui.drag_moving(rig.view);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(*moved, point(4, 200).at.grid());
  EXPECT_EQ(rig.ui.drafts.move->state, MoveGesture::State::Dragging);
  *moved = at_m(7, 7, 7);
  // Once dragging, the call returns the place last written and does not read the waypoint again,
  // or each frame would undo the move.
  EXPECT_EQ(*rig.ui.drag_moving(rig.view), at_m(7, 7, 7)) << "a drag keeps its place";

  const auto seen = rig.h.c().ships.seen(ship(2), rig.h.c().viewer);
  ASSERT_TRUE(seen.has_value());
  std::vector<PathPoint> shown;
  // The drag has sent no order yet, so the shown points must take the gesture's place for waypoint
  // 4 and the path's for waypoint 3.
  shown_points(rig.ui.watch.shown, rig.ui.drafts, *seen, shown);
  EXPECT_EQ(shown,
            (std::vector<PathPoint>{{point(3, 100).at.grid(), proto::WaypointId{3}, std::nullopt},
                                    {at_m(7, 7, 7), proto::WaypointId{4}, std::nullopt}}))
      << "the dragged waypoint shows where the drag has it";

  // A waypoint the ship has passed is no longer on the path to move.
  rig.ui.watch.shown.ship(ship(2)).passed.push_back(proto::WaypointId{3});
  rig.ui.drafts.move = MoveGesture{MoveGesture::State::Pending, ship(2), proto::WaypointId{3}};
  // The standing path still lists waypoint 3; its entry in `passed` is what ends the gesture,
  // which is cleared and not just answered with null.
  EXPECT_EQ(rig.ui.drag_moving(rig.view), nullptr);
  EXPECT_FALSE(rig.ui.drafts.move.has_value());
}

// A point without a facing gets the direction of the leg that arrives at it; one with a facing
// keeps its target and roll.
TEST(PathDrafts, AHeadingAimsAlongTheLegOrKeepsTheFacingsDirectionAndTarget) {
  UiRig rig{draft_match()};
  // The first leg starts at the drawn ship, so the ship must be drawn for waypoint 3 to have a leg
  // to aim along.
  rig.draw(2, at_m(0, 0, 0));
  proto::Waypoint aimed = point(4, 200);
  aimed.facing = proto::Facing{proto::aim::Ship{ship(5)}, std::uint16_t{1000}};
  rig.stands(2, path_of({point(3, 100), aimed}));
  rig.ui.start_heading(ship(2), proto::WaypointId{3}, rig.in(), rig.projection);
  ASSERT_NE(rig.draft(), nullptr);
  ASSERT_TRUE(rig.draft()->heading.has_value());
  // A reference into the open draft, good only as long as nothing replaces that draft.
  const FacingDraft& first = *rig.draft()->heading;
  EXPECT_EQ(first.direction, *proto::Direction::of(1, 0, 0)) << "from the ship's drawn place";
  EXPECT_FALSE(first.aim.has_value());
  // The arm: a fifth of the point's 2002.5 m from the camera (no body file for the class).
  EXPECT_NEAR(camera::offset_m(point(3, 100).at.grid(), first.aim_place).x, 0.2 * std::hypot(100.0, 2000.0), 0.05);

  // Calls the function on a draft built by hand, with index 1 selected, to reach the waypoint that
  // already has a facing.
  const auto second = placing::heading_draft(PathDraft{{point(3, 100), aimed}, std::nullopt, ship(2), 1, 0.0f, true},
                                             rig.view, rig.projection, {20, 0.0f});
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->aim, (std::optional<proto::Aim>{proto::aim::Ship{ship(5)}}));
  // Ship 5 is not drawn, and the direction expected is also that of the leg from x = 100 to x =
  // 200.
  EXPECT_EQ(second->direction, *proto::Direction::of(1, 0, 0));
  EXPECT_EQ(second->roll, 1000);
  // Index 0 of no points: the answer must be empty, and the list must not be read.
  EXPECT_FALSE(placing::heading_draft(PathDraft{{}, std::nullopt, ship(2), 0, 0.0f, false}, rig.view, rig.projection,
                                      {20, 0.0f}));
}

// Opening an orbit takes the radius from the ship's distance and the plane from its motion about
// the centre, so it needs the ship drawn.
TEST(OrderDrafts, AnOrbitOpensFromTheShipsMotionAboutItsCentreAtLeast300mOut) {
  UiRig rig{draft_match()};
  rig.ui.selection.ship = ship(1);
  rig.draw(1, at_m(100, 0, 0));
  const proto::OrbitCentre centre = proto::orbit_centre::Point{*proto::WirePosition::round(GridPos{})};
  rig.ui.orbit(centre, rig.in(), rig.projection);
  const auto* radius = std::get_if<drafting::OrbitRadius>(&rig.ui.drafts.slot);
  ASSERT_NE(radius, nullptr);
  EXPECT_EQ(radius->draft.centre, centre);
  // The ship is only 100 m from the centre, so the radius is raised to the 300 m floor.
  EXPECT_FLOAT_EQ(radius->draft.radius_m, 300.0f);
  EXPECT_EQ(radius->draft.normal, *proto::Direction::of(0, 1, 0)) << "at rest: flat";
  EXPECT_FLOAT_EQ(radius->draft.tilt, 0.0f);

  // Cleared so that the None below is the second call's doing and not hidden by the first draft.
  rig.ui.drafts.slot = drafting::None{};
  rig.ui.selection.ship = ship(2);
  rig.ui.orbit(centre, rig.in(), rig.projection);
  EXPECT_TRUE(std::holds_alternative<drafting::None>(rig.ui.drafts.slot)) << "the ship is not drawn";
}

// Contacts are sorted by distance from the selected ship, and stepping runs round that list in
// either direction.
TEST(OrderDrafts, ContactsCycleNearestFirstAndWrap) {
  UiRig rig{draft_match()};
  rig.ui.selection.ship = ship(1);
  rig.draw(1, at_m(0, 0, 0));
  rig.draw(2, at_m(10, 0, 0));   // own: never a contact
  rig.draw(4, at_m(900, 0, 0));
  rig.draw(5, at_m(300, 0, 0));
  std::vector<std::pair<float, picture::SeenShip>> found;
  rig.ui.contacts(rig.view, rig.projection.pose.eye, {20, 0.0f}, found);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].second.ship, ship(5));
  // Measured from ship 1 at the origin, not from the camera's eye that is also passed in, which is
  // some 2000 m away.
  EXPECT_NEAR(found[0].first, 300.0f, 0.01f);

  struct Case {
    std::optional<Item> selected;
    bool forward;
    std::uint64_t picked;
  };
  // The list is ship 5 at 300 m, then ship 4 at 900 m. A selection outside it enters at the near
  // end going forward and at the far end going backward.
  const Case cases[] = {
      {Item{item::Ship{ship(4)}}, true, 5},   // the last wraps to the nearest
      {Item{item::Ship{ship(5)}}, true, 4},
      {Item{item::Ship{ship(2)}}, true, 5},   // not a contact: the nearest
      {Item{item::Rock{0}}, false, 4},        // backward: the most distant
      {Item{item::Ship{ship(5)}}, false, 4},  // the first wraps to the last
  };
  for (const Case& c : cases) {
    // Set afresh for each case, because `next_contact` writes its pick here and the rig is shared.
    rig.ui.selection.item = c.selected;
    // A waypoint is selected each time so that the check below can see it being cleared along with
    // the new pick.
    rig.ui.selection.waypoint = SelectedWaypoint{ship(1), proto::WaypointId{1}};
    rig.ui.next_contact(c.forward, rig.in(), rig.projection);
    EXPECT_EQ(rig.ui.selection.item, (std::optional<Item>{Item{item::Ship{ship(c.picked)}}}));
    EXPECT_FALSE(rig.ui.selection.waypoint.has_value());
  }
}

// The first ship given is the would-be lead, the second its follower. The check walks up the
// lead's own formation orders and refuses if it meets the follower, which would close a ring.
TEST(OrderDrafts, NoShipLeadsItselfAnotherPlayersShipOrItsOwnFollowerDownAChain) {
  UiRig rig{draft_match()};
  for (std::uint64_t id = 1; id <= 5; ++id) rig.draw(id, at_m(float(id) * 100, 0, 0));
  // Builds the chain: 3 follows 2, 2 follows 1, and 1 follows no one.
  rig.stands(1, proto::movement::Holding{});
  rig.stands(2, proto::movement::Formation{ship(1), proto::Slot{0, 0, 800}});
  rig.stands(3, proto::movement::Formation{ship(2), proto::Slot{0, 0, 800}});
  EXPECT_FALSE(rig.ui.can_lead(ship(1), ship(1), rig.view));
  EXPECT_FALSE(rig.ui.can_lead(ship(4), ship(1), rig.view)) << "another player's";
  EXPECT_FALSE(rig.ui.can_lead(ship(3), ship(1), rig.view)) << "3 follows 2, which follows 1";
  // The same two ships the other way round: ship 1 has no lead of its own, so no ring can form,
  // though 3 is already down its chain.
  EXPECT_TRUE(rig.ui.can_lead(ship(1), ship(3), rig.view));
  EXPECT_FALSE(rig.ui.can_lead(ship(2), ship(1), rig.view)) << "a direct follower";
}

}  // namespace
}  // namespace vey_client::play::ui
