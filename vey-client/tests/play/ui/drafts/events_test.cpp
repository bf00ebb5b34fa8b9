// The drafts' share of the frame's dispatch: which inputs end at a draft and which go on, the
// orders a right press sends (read back as the link queued them), the pick states' refusals and
// points in space, and the pointer's tilt and slot moves.
#include <gtest/gtest.h>

#include "vey-client/src/play/ui/frame/dispatch.hpp"
#include "vey-client/src/play/ui/orbit.hpp"
#include "vey-client/tests/support/ui/recording_context.hpp"
#include "vey-client/tests/support/ui/ui_rig.hpp"

namespace vey_client::play::ui {
namespace {

using namespace vey_client::play::ui::testing;

// The press does not say where it lands: the tests set `hover.pointer` or `hover.under` first, and
// the handlers work from those.
const pass::UiInput kRightPress = pass::ButtonChanged{1, 3, true};

// The key the preset binds to `kind` in its context, pressed.
pass::UiInput press_for(const UiRig& rig, keys::CommandKind kind) {
  // Tries the codes in rising order, each as a chord without modifiers, so a command with several
  // plain keys yields the lowest one.
  for (int code = 0; code < 194; ++code) {
    const auto key = static_cast<keys::KeyCode>(code);
    // The lookup is by context, and a key there may belong to another command, so the kind found
    // is compared as well.
    const auto bound = rig.bindings.bound(keys::context(keys::Command{kind}), keys::Chord{key, false, false});
    if (bound && bound->kind == kind) return pass::KeyChanged{key, true};
  }
  // ADD_FAILURE marks the test failed but does not leave the function, as FAIL cannot be used
  // where a value is returned; the caller goes on with a default event.
  ADD_FAILURE() << "no plain key for the command";
  return pass::KeyChanged{};
}

// Each handler gets its event directly, without the dispatch. True means the event ends at the
// draft, and a sent draft leaves the slot at None.
TEST(OrderDrafts, ARightPressSendsTheOrbitAndTheSlotAsDrafted) {
  UiRig rig{draft_match()};
  rig.ui.selection.ship = ship(1);
  const proto::OrbitCentre centre = proto::orbit_centre::Rock{2};
  const proto::Direction up = *proto::Direction::of(0, 1, 0);
  // The radius lies on a half on purpose: orders carry whole metres with halves rounded away from
  // zero, so 300.5 must leave as 301.
  rig.ui.drafts.slot = drafting::OrbitRadius{OrbitDraft{centre, 300.5f, up, 0.0f, false, false}};
  EXPECT_TRUE(rig.ui.orbit_radius_event(kRightPress, rig.in(), rig.projection));
  EXPECT_TRUE(std::holds_alternative<drafting::None>(rig.ui.drafts.slot));

  rig.ui.drafts.slot = drafting::FormationSlot{ship(2)};  // 800 m behind the lead
  EXPECT_TRUE(rig.ui.formation_slot_event(kRightPress, rig.in(), rig.projection));
  EXPECT_TRUE(std::holds_alternative<drafting::None>(rig.ui.drafts.slot));
  // `sent()` gives every order queued so far, in sending order, so this one comparison also shows
  // that neither press sent anything extra.
  EXPECT_EQ(rig.sent(), (std::vector<proto::Order>{
                            movement_order(1, proto::movement::Orbit{centre, 301, up}),
                            movement_order(1, proto::movement::Formation{ship(2), proto::Slot{0, 0, 800}})}));
}

// A handler answers true when the input ends at the draft and false when the rest of the dispatch
// may still have it. A key can close a draft, change it, or pass it by untouched.
TEST(OrderDrafts, KeysCloseTheirOwnDraftsAndEndThereWhileOthersGoOn) {
  UiRig rig{draft_match()};
  rig.ui.selection.ship = ship(1);
  const pass::UiInput cancel = press_for(rig, keys::CommandKind::Cancel);
  const pass::UiInput orbit_key = press_for(rig, keys::CommandKind::Orbit);
  const pass::UiInput approach_key = press_for(rig, keys::CommandKind::Approach);

  rig.ui.drafts.slot = drafting::ApproachTarget{};
  EXPECT_FALSE(rig.ui.pick_event(orbit_key, rig.in(), rig.projection)) << "another command goes on";
  // Passing a key on must not disturb the pick: the slot is the same after the orbit key, and only
  // the draft's own key closes it.
  EXPECT_TRUE(std::holds_alternative<drafting::ApproachTarget>(rig.ui.drafts.slot));
  EXPECT_TRUE(rig.ui.pick_event(approach_key, rig.in(), rig.projection));
  EXPECT_TRUE(std::holds_alternative<drafting::None>(rig.ui.drafts.slot));

  rig.ui.drafts.slot = drafting::OrbitRadius{};
  EXPECT_TRUE(rig.ui.orbit_radius_event(press_for(rig, keys::CommandKind::Reverse), rig.in(), rig.projection));
  // Reverse ends at the draft yet leaves it open. `std::get` throws if the slot holds anything
  // else, so this line checks that too.
  EXPECT_TRUE(std::get<drafting::OrbitRadius>(rig.ui.drafts.slot).draft.reversed);
  EXPECT_TRUE(rig.ui.orbit_radius_event(cancel, rig.in(), rig.projection));
  EXPECT_TRUE(std::holds_alternative<drafting::None>(rig.ui.drafts.slot));

  rig.ui.drafts.slot = drafting::Facing{};
  EXPECT_FALSE(rig.ui.facing_event(orbit_key, rig.in()));
  // The draft's own key closes it and is used up, so nothing later in the dispatch can take the
  // same press as a fresh command.
  EXPECT_TRUE(rig.ui.facing_event(press_for(rig, keys::CommandKind::Facing), rig.in()));
  EXPECT_TRUE(std::holds_alternative<drafting::None>(rig.ui.drafts.slot));

  rig.ui.drafts.slot = drafting::FormationLead{};
  // The ship is dropped while the pick is open. Cancel came back true above with a ship selected;
  // here the draft still closes, but the key is not used up.
  rig.ui.selection.ship.reset();
  EXPECT_FALSE(rig.ui.pick_event(cancel, rig.in(), rig.projection)) << "no selected ship: closed, and it goes on";
  EXPECT_TRUE(std::holds_alternative<drafting::None>(rig.ui.drafts.slot));
  // Checked once at the end, since the queued orders add up over the test: no closing, reversing
  // or passing on may have sent one.
  EXPECT_TRUE(rig.sent().empty());
}

// With nothing under the pointer, a pick that needs a ship refuses and stays open, while the
// orbit's centre can also be a bare point in space.
TEST(OrderDrafts, APickStatesRightPressOnNothingShowsItsHelpOrTakesAPointInSpace) {
  UiRig rig{draft_match()};
  rig.ui.selection.ship = ship(1);
  // Drawn before either press because the second half takes the height of this ship's plane for
  // its point.
  rig.draw(1, at_m(0, -100, 0));
  rig.ui.drafts.slot = drafting::FormationLead{};
  EXPECT_TRUE(rig.ui.pick_event(kRightPress, rig.in(), rig.projection));
  EXPECT_TRUE(std::holds_alternative<drafting::FormationLead>(rig.ui.drafts.slot));
  ASSERT_TRUE(rig.ui.notices.notes.refusal().has_value());
  // Compared with what `pick_look` gives for the open state rather than with a literal, so the
  // help can be reworded freely. It works only while the slot is still FormationLead.
  EXPECT_EQ(rig.ui.notices.notes.refusal()->text, rig.ui.pick_look(rig.view)->help);
  // The notes keep `refusal()` and `refused()` apart, and a draft's refusal may fill only the
  // first.
  EXPECT_FALSE(rig.ui.notices.notes.refused().has_value());

  // The pointer below the screen's centre meets the ship's level plane, 100 m under the camera.
  rig.ui.drafts.slot = drafting::OrbitCentre{};
  // The screen's centre is at 640, 400, where the ray runs level and meets no level plane; 200
  // pixels lower it slopes down and does.
  rig.ui.hover.pointer = Point{640, 600};
  EXPECT_TRUE(rig.ui.pick_event(kRightPress, rig.in(), rig.projection));
  // Picking a centre sends nothing yet: the slot moves on to the radius draft, which has its own
  // right press.
  const auto* radius = std::get_if<drafting::OrbitRadius>(&rig.ui.drafts.slot);
  ASSERT_NE(radius, nullptr);
  const auto* at = std::get_if<proto::orbit_centre::Point>(&radius->draft.centre);
  ASSERT_NE(at, nullptr);
  // The grid has 128 steps to the metre, so 100 m down is -12800. The match is exact because the
  // point takes the plane's own height instead of one worked out along the ray.
  EXPECT_EQ(at->at.grid().y, -100 * 128);
  EXPECT_GT(at->at.grid().z, 0) << "between the camera and the ship";
}

// The same press on ship 4 does something different in each pick state: it opens the radius draft,
// sends an approach, or is refused as a lead.
TEST(OrderDrafts, APickStatesRightPressOnAnItemItTakesActsOnIt) {
  UiRig rig{draft_match()};
  // Ships stand 500 m apart along x, ship 1 at 500 and ship 4 at 2000, which fixes the radius
  // expected below.
  for (std::uint64_t id = 1; id <= 5; ++id) rig.draw(id, at_m(float(id) * 500, 0, 0));
  rig.ui.selection.ship = ship(1);

  // Stays set for the next three picks, until ship 2 replaces it.
  rig.ui.hover.under = Under{under::Ship{ship(4)}};
  rig.ui.drafts.slot = drafting::OrbitCentre{};
  EXPECT_TRUE(rig.ui.pick_event(kRightPress, rig.in(), rig.projection));
  const auto* radius = std::get_if<drafting::OrbitRadius>(&rig.ui.drafts.slot);
  ASSERT_NE(radius, nullptr);
  EXPECT_EQ(radius->draft.centre, (proto::OrbitCentre{proto::orbit_centre::Ship{ship(4)}}));
  // The radius starts at the ship's distance from the centre: 2000 - 500 = 1500 m. `radius` points
  // into the slot, so it must not be used once the next line refills it.
  EXPECT_NEAR(radius->draft.radius_m, 1500.0f, 0.01f);

  rig.ui.drafts.slot = drafting::ApproachTarget{};
  EXPECT_TRUE(rig.ui.pick_event(kRightPress, rig.in(), rig.projection));
  EXPECT_TRUE(std::holds_alternative<drafting::None>(rig.ui.drafts.slot));
  // An approach needs nothing more than its target, so it leaves on the pick itself; the orbit
  // pick before it has added no order.
  EXPECT_EQ(rig.sent(), (std::vector<proto::Order>{movement_order(1, proto::movement::Approach{ship(4)})}));
  // Without a link the approach does not leave, and the pick is done all the same.
  rig.ui.drafts.slot = drafting::ApproachTarget{};
  EXPECT_TRUE(rig.ui.pick_event(kRightPress, rig.in(nullptr), rig.projection));
  EXPECT_TRUE(std::holds_alternative<drafting::None>(rig.ui.drafts.slot));
  // Still the one order from the linked press, so the press without a link queued nothing.
  EXPECT_EQ(rig.sent().size(), 1u);
  ASSERT_FALSE(rig.ui.notices.notes.toasts().empty());
  EXPECT_EQ(rig.ui.notices.notes.toasts().back().text, kNotSentNoLink) << "the player is told it did not leave";

  // Another player's ship cannot lead: the state stays, with its help as the refusal.
  rig.ui.drafts.slot = drafting::FormationLead{};
  EXPECT_TRUE(rig.ui.pick_event(kRightPress, rig.in(), rig.projection));
  EXPECT_TRUE(std::holds_alternative<drafting::FormationLead>(rig.ui.drafts.slot));
  EXPECT_TRUE(rig.ui.notices.notes.refusal().has_value());
  rig.ui.hover.under = Under{under::Ship{ship(2)}};
  EXPECT_TRUE(rig.ui.pick_event(kRightPress, rig.in(), rig.projection));
  // Comparing the whole slot covers the lead and the default place behind it. The pick only opens
  // this draft; the order waits for the draft's own right press.
  EXPECT_EQ(rig.ui.drafts.slot, (Drafting{drafting::FormationSlot{ship(2)}})) << "800 m behind the lead";
}

// These drafts are orders for the selected ship, so losing it ends them, but the input that shows
// it must not be swallowed.
TEST(OrderDrafts, WithNoSelectedShipEveryDraftButAPathClosesAndTheEventGoesOn) {
  struct Case {
    const char* draft;
    Drafting slot;
  };
  const proto::Direction up = *proto::Direction::of(0, 1, 0);
  // The path draft is left out because it names its own ship and does not depend on the selection.
  const Case cases[] = {
      {"facing", drafting::Facing{}},
      {"orbit radius", drafting::OrbitRadius{OrbitDraft{proto::orbit_centre::Rock{0}, 500.0f, up, 0.0f, false, false}}},
      {"formation slot", drafting::FormationSlot{ship(2)}},
      {"approach pick", drafting::ApproachTarget{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draft);
    // A fresh rig for each case, as the event changes both the slot and the pointer. No ship is
    // ever selected in it.
    UiRig rig{draft_match()};
    // Ship 2 leads in the formation case; drawing it means a missing lead cannot be what closes
    // that draft.
    rig.draw(2, at_m(0, -100, 0));
    pass::testing::RecordingUiContext context{{1280, 800}};
    const FrameIn in = rig.in();
    frame::Dispatch dispatch{rig.ui, context, in, rig.projection};
    rig.ui.drafts.slot = c.slot;
    // Sent through the whole dispatch, not to one handler, since the point is that the frame still
    // receives the move after the draft has closed.
    dispatch.event(pass::PointerMoved{600, 500});
    EXPECT_TRUE(std::holds_alternative<drafting::None>(rig.ui.drafts.slot));
    EXPECT_EQ(rig.ui.hover.pointer, (Point{600, 500})) << "the move went on to the frame";
  }
}

TEST(OrderDrafts, AnAltMoveTiltsTheOrbitByThePointersRiseAndASlotFollowsThePointer) {
  UiRig rig{draft_match()};
  rig.ui.selection.ship = ship(1);
  rig.ui.drafts.slot = drafting::OrbitRadius{OrbitDraft{proto::orbit_centre::Rock{0}, 500.0f,
                                                     *proto::Direction::of(0, 1, 0), 0.0f, false, false}};
  // The tilt comes from the change since this stored pointer, so the handler must run before the
  // frame overwrites it with the new place.
  rig.ui.hover.pointer = Point{640, 400};
  rig.ui.hover.modifiers.alt = true;
  EXPECT_FALSE(rig.ui.orbit_radius_event(pass::PointerMoved{640, 410}, rig.in(), rig.projection));
  // Ten pixels down, at 0.01 rad a pixel: (400 - 410) × 0.01 = -0.1. Moving up tilts the other
  // way.
  EXPECT_FLOAT_EQ(std::get<drafting::OrbitRadius>(rig.ui.drafts.slot).draft.tilt, -0.1f);

  // The lead 100 m under the camera, unturned: its slot moves on the lead's plane to under the pointer.
  rig.draw(2, at_m(0, -100, 0));
  // Alt is let go, so this is a plain move that sets the slot from the pointer's place, not from
  // its rise.
  rig.ui.hover.modifiers.alt = false;
  rig.ui.drafts.slot = drafting::FormationSlot{ship(2)};
  EXPECT_FALSE(rig.ui.formation_slot_event(pass::PointerMoved{640, 600}, rig.in(), rig.projection));
  const auto& slot = std::get<drafting::FormationSlot>(rig.ui.drafts.slot);
  // The draft holds the slot along the lead's axes: x ahead, y up, z right. The pointer is on the
  // middle column, so nothing is left along the lead's heading.
  EXPECT_NEAR(slot.slot.x, 0.0f, 0.01f);
  EXPECT_NEAR(slot.slot.y, 0.0f, 0.01f);
  EXPECT_GT(slot.slot.z, 0.0f) << "toward the camera: the lead's right";
}

}  // namespace
}  // namespace vey_client::play::ui

namespace vey_client::play::ui {
namespace {

using namespace vey_client::play::ui::testing;

double metres_between(GridPos a, GridPos b) {
  // The offset comes in floats; squaring and adding in double keeps the sum's rounding well inside
  // the 0.05 m the test allows.
  const vec3 d = camera::offset_m(a, b);
  return std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
}

// The start direction is the standing facing if there is one, else the heading. After that
// `follow` moves the arm's end and derives the direction from it.
TEST(OrderDrafts, TheFacingDraftStartsAlongTheShipsHeadingOrFacingAndFollowsThePointer) {
  UiRig rig{draft_match()};
  const GridPos anchor = at_m(0, -100, 0);
  rig.draw(1, anchor);
  rig.ui.selection.ship = ship(1);
  rig.ui.start_facing(rig.in(), rig.projection);
  // Points into the slot, which the second `start_facing` refills, so its checks all come before
  // that call.
  const auto* drafted = std::get_if<drafting::Facing>(&rig.ui.drafts.slot);
  ASSERT_NE(drafted, nullptr);
  EXPECT_EQ(drafted->draft.direction, *proto::Direction::of(1, 0, 0)) << "the unturned ship heads along +x";
  EXPECT_FALSE(drafted->draft.aim.has_value());
  EXPECT_EQ(drafted->draft.roll, 0);
  // The arm: a fifth of the ship's distance from the camera (no body file for its class).
  EXPECT_NEAR(camera::offset_m(anchor, drafted->draft.aim_place).x, 0.2 * std::hypot(100.0, 2000.0), 0.05);

  const proto::Direction down_north = *proto::Direction::of(0, -1, -1);
  // Gives the ship a facing order of its own, with a roll, which must now win over the +x heading
  // it still has.
  rig.h.c().ships.standing(ship(1), proto::StandingOrders{proto::movement::Holding{},
                                                        proto::Facing{proto::aim::Direction{down_north}, 500},
                                                        std::nullopt, std::nullopt});
  rig.ui.start_facing(rig.in(), rig.projection);
  // A copy, so the `follow` calls below change only this draft and not the one in the slot.
  FacingDraft draft = std::get<drafting::Facing>(rig.ui.drafts.slot).draft;
  EXPECT_EQ(draft.direction, down_north);
  EXPECT_EQ(draft.roll, 500);

  // As a move: the arm's end goes to the anchor's plane under the pointer, aiming at ship 4.
  const FacingAim at_four = proto::aim::Ship{ship(4)};
  draft.follow(anchor, false, at_four, rig.projection, rig.settings, 640, 600, 0);
  EXPECT_EQ(draft.aim, at_four);
  // Exact, since the arm's end is put at the plane's height, not at a height computed along the
  // ray.
  EXPECT_EQ(draft.aim_place.y, anchor.y);
  const vec3 arm = camera::offset_m(anchor, draft.aim_place);
  // The direction is that of the arm from the ship to its end, even with a target set: the aim is
  // kept beside it and does not bend it.
  EXPECT_EQ(draft.direction, proto::Direction::of(arm.x, arm.y, arm.z));

  // On the sphere: the pointer at the screen's centre leaves it on its far side.
  rig.settings.facing_picker = settings::FacingPicker::Sphere;
  draft.follow(anchor, false, std::nullopt, rig.projection, rig.settings, 640, 400, 0);
  // The sphere's radius is 0.09 of the distance: 0.09 × 2002.5 is about 180.2 m, above the 30 m
  // floor. The level ray passes 100 m over the anchor, so it does cross the sphere.
  EXPECT_NEAR(metres_between(anchor, draft.aim_place), 0.09 * std::hypot(100.0, 2000.0), 0.05);
  EXPECT_FALSE(draft.aim.has_value());
}

}  // namespace
}  // namespace vey_client::play::ui
