// Commands and acts: the double press, the selection commands, the pick states they open, the
// lock refusals, undo, the orders sent (read as exact values from the stand-in link), and the
// formation lead's refusal.
#include "vey-client/src/play/ui/frame/commands.hpp"

#include <gtest/gtest.h>

#include "vey-client/tests/support/ui/ui_rig.hpp"

namespace vey_client::play::ui {
namespace {

using namespace testing;
using keys::Command;
using keys::CommandKind;
using camera::Follow;
using camera::Followed;

// The x is in grid units, 128 to the metre, so the 1024 and 2048 used below lie 8 m and 16 m from
// the origin along x.
proto::Waypoint commands_waypoint(std::uint8_t id, int x, std::optional<proto::Facing> facing = std::nullopt) {
  return proto::Waypoint{proto::WaypointId{id}, *proto::WirePosition::round(proto::GridPos{x, 0, 0}), facing};
}
proto::Movement commands_path(std::vector<proto::Waypoint> waypoints) {
  return proto::movement::Path{*proto::Path::make(std::move(waypoints))};
}
// Wraps the movement as the whole order for ship `id`, so that the tests compare ship, command and
// contents in one equality.
proto::Order commands_movement(std::uint64_t id, proto::Movement movement) {
  return proto::Order{ship(id), proto::command::Movement{std::move(movement)}};
}
// The roll of 123 marks this facing: a test can tell whether a new facing took over the roll of
// the old one or started without it.
const proto::Facing kCommandsAtShip5{proto::aim::Ship{ship(5)}, 123};

TEST(Commands, TwoPressesOfOneCommandWithin400MillisecondsAreADoublePress) {
  struct Press {
    Command command;
    std::chrono::nanoseconds at;
    bool twice;
  };
  struct Case {
    const char* what;
    std::vector<Press> presses;
  };
  const Command third = Command::select_ship(3);
  const Case cases[] = {
      {"exactly 0.4 s apart", {{third, 0ns, false}, {third, 400'000'000ns, true}}},
      {"a nanosecond later", {{third, 0ns, false}, {third, 400'000'001ns, false}}},
      {"a third quick press is single again",
       {{third, 0ns, false}, {third, 100ms, true}, {third, 200ms, false}, {third, 300ms, true}}},
      {"another ship's number", {{Command::select_ship(1), 0ns, false}, {Command::select_ship(2), 100ms, false}}},
      {"another command between", {{third, 0ns, false}, {Command{CommandKind::Stop}, 100ms, false}, {third, 200ms, false}}},
  };
  for (const Case& c : cases) {
    // The memory of the last command lives as long as one case: `double_press` reads and updates
    // it at each press. A double press uses it up, so presses at 0, 100, 200 and 300 ms pair as
    // first with second and third with fourth. A Stop in between takes its place, which makes the
    // press at 200 ms single although the first is well within 400 ms.
    std::optional<Ui::LastCommand> last;
    for (std::size_t i = 0; i < c.presses.size(); ++i) {
      const Press& p = c.presses[i];
      EXPECT_EQ(frame::double_press(last, p.command, kRigStart + p.at), p.twice) << c.what << ", press " << i;
    }
  }
}

TEST(Commands, SelectShipPicksTheNthOwnShipAndADoublePressFollowsIt) {
  UiRig rig{command_match()};
  rig.command(Command::select_ship(3));
  EXPECT_EQ(rig.ui.selection.ship, ship(3));
  EXPECT_EQ(rig.ui.camera.rig.follow_state(), Follow::Free) << "a single press only selects";

  // The rig's clock moves only when a test moves it, so the second press falls one millisecond
  // inside the window.
  rig.now += 399ms;
  rig.command(Command::select_ship(3));
  EXPECT_EQ(rig.ui.camera.rig.follow_state(), Follow::Easing);
  EXPECT_EQ(rig.ui.camera.rig.followed(), (Followed{Followed::Kind::Ship, 0, 3}));
  EXPECT_EQ(rig.ui.camera.rig.wanted_m(), 504.0f) << "twice the 42 m radius, six diameters out";

  // The waypoint is put straight into the selection to see which of the following commands drop
  // it.
  rig.ui.selection.waypoint = SelectedWaypoint{ship(3), proto::WaypointId{7}};
  // Numbers count from 1, so both 4 and 0 name no own ship. Such a command must leave the ship and
  // its waypoint as they were rather than clear them.
  rig.command(Command::select_ship(4));  // the viewer owns three ships
  rig.command(Command::select_ship(0));
  EXPECT_EQ(rig.ui.selection.ship, ship(3));
  EXPECT_TRUE(rig.ui.selection.waypoint.has_value()) << "the selection did not change";
  rig.command(Command::select_ship(1));
  EXPECT_EQ(rig.ui.selection.ship, ship(1));
  EXPECT_FALSE(rig.ui.selection.waypoint.has_value()) << "another ship drops the old ship's waypoint";
}

TEST(Commands, FocusFollowsAtSixDiametersOrAtTheCurrentDistanceWhenTheSizeIsUnknown) {
  UiRig rig{command_match()};
  // A volley has no hull to measure, so its assumed size of 100 m stands in for the diameter, and
  // six of those give the 600 m.
  rig.ui.selection.item = Item{item::Volley{picture::testing::missile(9)}};
  rig.command(CommandKind::FocusItem);
  EXPECT_EQ(rig.ui.camera.rig.follow_state(), Follow::Easing);
  EXPECT_EQ(rig.ui.camera.rig.wanted_m(), 600.0f) << "a volley counts as 100 m";

  rig.ui.selection.ship = ship(2);
  // Without the hull table there is no diameter to multiply. The camera then has no new distance
  // to ease to and goes straight to Following instead of passing through Easing.
  rig.h.tables.hulls.reset();
  rig.command(CommandKind::FocusShip);
  EXPECT_EQ(rig.ui.camera.rig.follow_state(), Follow::Following) << "no hull shapes: the distance is kept";
  EXPECT_EQ(rig.ui.camera.rig.followed(), (Followed{Followed::Kind::Ship, 0, 2}));

  // One diameter of a 42 m hull is 84 m, below the camera's least distance, so the wanted distance
  // is raised to 200 m. The hull table has to be put back first, or the size would be unknown
  // again.
  rig.settings.focus_distance_diameters = 1.0f;
  rig.h.tables.hulls.emplace();
  rig.h.tables.hulls->emplace(picture::testing::asset("frigate"), picture::HullShape{42.0f});
  rig.command(CommandKind::FocusShip);
  EXPECT_EQ(rig.ui.camera.rig.wanted_m(), 200.0f) << "84 m is nearer than the camera ever comes";
}

TEST(Commands, CancelClosesAnOpenPickFirstAndThenClearsTheSelectedItem) {
  UiRig rig{command_match()};
  rig.ui.selection.ship = ship(1);
  rig.ui.selection.item = Item{item::Ship{ship(5)}};
  // The pick state is set directly, with an item selected beside it, so that the two calls of
  // Cancel show the order: each call undoes one thing, and the item survives the first.
  rig.ui.drafts.slot = drafting::OrbitCentre{};
  rig.command(CommandKind::Cancel);
  EXPECT_EQ(rig.ui.drafts.slot, Drafting{drafting::None{}});
  EXPECT_EQ(rig.ui.selection.item, (Item{item::Ship{ship(5)}}));
  rig.command(CommandKind::Cancel);
  EXPECT_FALSE(rig.ui.selection.item.has_value());
}

TEST(Commands, LockRefusesWithoutAnEnemyShipAsTheItem) {
  struct Case {
    const char* what;
    std::optional<Item> item;
    const char* refusal;  // null: none
  };
  const Case cases[] = {
      {"no item", std::nullopt, "Select an enemy first: click it, or Tab"},
      {"a ship of the viewer's team", Item{item::Ship{ship(4)}}, "Only an enemy ship can be locked"},
      {"an own ship", Item{item::Ship{ship(2)}}, "Only an enemy ship can be locked"},
      {"a ship the picture doesn't hold", Item{item::Ship{ship(99)}}, "Only an enemy ship can be locked"},
      {"a rock", Item{item::Rock{0}}, "Only an enemy ship can be locked"},
      {"a volley", Item{item::Volley{picture::testing::missile(9)}}, "Only an enemy ship can be locked"},
      {"an enemy ship", Item{item::Ship{ship(5)}}, nullptr},
  };
  for (const Case& c : cases) {
    // A new rig for each case keeps a refusal from an earlier case from being read as this one's.
    UiRig rig{command_match()};
    rig.ui.selection.ship = ship(1);
    rig.ui.selection.item = c.item;
    rig.command(CommandKind::Lock);
    // For the enemy ship only the absence of a refusal is checked here, not the order that a lock
    // would send.
    if (c.refusal == nullptr) {
      EXPECT_FALSE(rig.ui.notices.notes.refusal().has_value()) << c.what;
      continue;
    }
    ASSERT_TRUE(rig.ui.notices.notes.refusal().has_value()) << c.what;
    // The refusal carries the moment of the command, which is still the rig's start because no
    // test step has moved the clock. The refused command is kept beside the text.
    EXPECT_EQ(*rig.ui.notices.notes.refusal(), (panels::notes::Refusal{c.refusal, kRigStart})) << c.what;
    EXPECT_EQ(rig.ui.notices.notes.refused(), Command{CommandKind::Lock}) << c.what;
  }
}

TEST(Commands, MovementCommandsSendOrOpenTheirPickStates) {
  UiRig rig{command_match()};
  // Stop would send at once and Formation would open a pick state, so together they show that
  // neither path runs without a selected ship.
  rig.command(CommandKind::Stop);
  rig.command(CommandKind::Formation);
  EXPECT_TRUE(rig.sent().empty()) << "nothing without a selected ship";
  EXPECT_EQ(rig.ui.drafts.slot, Drafting{drafting::None{}});

  rig.ui.selection.ship = ship(1);
  rig.command(CommandKind::Stop);
  // With a rock as the item, Approach falls back to asking for a target. The commands that follow
  // each replace the pick state left by the one before, so no Cancel is needed between them.
  rig.ui.selection.item = Item{item::Rock{0}};
  rig.command(CommandKind::Approach);
  EXPECT_EQ(rig.ui.drafts.slot, Drafting{drafting::ApproachTarget{}}) << "no act approaches a rock";
  rig.command(CommandKind::Orbit);
  EXPECT_EQ(rig.ui.drafts.slot, Drafting{drafting::OrbitCentre{}}) << "no such rock in the field";
  rig.command(CommandKind::Formation);
  EXPECT_EQ(rig.ui.drafts.slot, Drafting{drafting::FormationLead{}});

  rig.ui.selection.item = Item{item::Ship{ship(5)}};
  rig.command(CommandKind::Approach);
  EXPECT_EQ(rig.ui.drafts.slot, Drafting{drafting::None{}}) << "the act closes the pick state";
  // The standing facing is given before Facing runs because the new order takes its roll of 123
  // from there, while its aim comes from the selected item, ship 6.
  rig.stands(1, proto::movement::Holding{}, kCommandsAtShip5);
  rig.ui.selection.item = Item{item::Ship{ship(6)}};
  rig.command(CommandKind::Facing);
  rig.command(CommandKind::ClearFacing);

  // Four orders stand for the whole test: Stop, the approach to ship 5, the facing and its
  // clearing. Orbit, Formation and the approach to the rock only opened pick states and add
  // nothing.
  const std::vector<proto::Order> want{
      commands_movement(1, proto::movement::Holding{}),
      commands_movement(1, proto::movement::Approach{ship(5)}),
      proto::Order{ship(1), proto::command::Facing{proto::Facing{proto::aim::Ship{ship(6)}, 123}}},
      proto::Order{ship(1), proto::command::Facing{std::nullopt}},
  };
  EXPECT_EQ(rig.sent(), want) << "pointing keeps the standing facing's roll";
}

TEST(Commands, ClearFacingOnAWaypointWithoutAFacingSendsNothing) {
  UiRig rig{command_match()};
  // Waypoint 4 has a facing and the selected waypoint 3 has none, so an order here would mean that
  // the wrong waypoint was looked at.
  rig.stands(2, commands_path({commands_waypoint(3, 1024), commands_waypoint(4, 2048, kCommandsAtShip5)}));
  rig.ui.selection.ship = ship(2);
  rig.ui.selection.waypoint = SelectedWaypoint{ship(2), proto::WaypointId{3}};
  rig.command(CommandKind::ClearFacing);
  EXPECT_TRUE(rig.sent().empty());
}

TEST(Commands, ClearFacingSendsThePathWithoutTheWaypointsFacingAndUndoBringsItBack) {
  UiRig rig{command_match()};
  const proto::Movement standing =
      commands_path({commands_waypoint(3, 1024), commands_waypoint(4, 2048, kCommandsAtShip5)});
  rig.stands(2, standing);
  rig.ui.selection.ship = ship(2);
  rig.ui.selection.waypoint = SelectedWaypoint{ship(2), proto::WaypointId{4}};
  rig.command(CommandKind::ClearFacing);
  rig.command(CommandKind::Undo);
  // A waypoint's facing is cleared by sending the whole path again, with ids and positions
  // unchanged. Undo then sends the earlier path whole, facing included.
  const std::vector<proto::Order> want{
      commands_movement(2, commands_path({commands_waypoint(3, 1024), commands_waypoint(4, 2048)})),
      commands_movement(2, standing),
  };
  EXPECT_EQ(rig.sent(), want);
}

TEST(Commands, DeleteTakesTheHoveredHandleBeforeTheSelectedWaypoint) {
  UiRig rig{command_match()};
  rig.stands(2, commands_path({commands_waypoint(3, 1024), commands_waypoint(4, 2048)}));
  rig.ui.selection.waypoint = SelectedWaypoint{ship(2), proto::WaypointId{4}};
  // The hovered handle names ship 2 and waypoint 3 while waypoint 4 is selected, so the path that
  // is left tells which one was taken. No ship is selected, so the ship to command comes from the
  // handle itself.
  rig.ui.hover.handle = std::pair<std::uint64_t, std::uint8_t>{2, 3};
  rig.command(CommandKind::Delete);
  // Both are cleared so that the second Delete has nothing to act on. The single order expected
  // below would become two if it still found something.
  rig.ui.hover.handle.reset();
  rig.ui.selection.waypoint.reset();
  rig.command(CommandKind::Delete);  // neither: nothing
  EXPECT_EQ(rig.sent(), std::vector<proto::Order>{commands_movement(2, commands_path({commands_waypoint(4, 2048)}))});
}

TEST(Commands, UndoSendsTheNewestQueuedMovementAndKeepsItWhenTheSendFails) {
  UiRig rig{command_match()};
  rig.ui.selection.ship = ship(2);
  rig.command(CommandKind::Undo);  // no queue at all
  // Steps are remembered oldest first and undone from the newest: the empty step goes first, then
  // the path, then the formation. The three calls to Undo below take the queue from three steps to
  // two, to one, and finally try the last.
  rig.ui.watch.ships[ship(2)].remember(proto::movement::Formation{ship(1), proto::Slot{0, 0, 800}});
  rig.ui.watch.ships[ship(2)].remember(commands_path({commands_waypoint(3, 1024), commands_waypoint(4, 2048)}));
  rig.ui.watch.ships[ship(2)].remember(std::nullopt);
  // Undoing a path leaves out waypoints the ship has already passed. Here both are passed, no path
  // remains to fly, and the undo becomes an order to hold.
  rig.ui.watch.shown.ship(ship(2)).passed = {proto::WaypointId{3}, proto::WaypointId{4}};

  rig.command(CommandKind::Undo);
  EXPECT_TRUE(rig.sent().empty()) << "an empty step undoes nothing";
  EXPECT_EQ(rig.ui.watch.ships[ship(2)].movements.size(), 2u) << "but is used up";

  rig.command(CommandKind::Undo);
  ASSERT_EQ(rig.sent(), std::vector<proto::Order>{commands_movement(2, proto::movement::Holding{})})
      << "every waypoint of the path was passed";
  ASSERT_EQ(rig.ui.notices.notes.toasts().size(), 1u);
  EXPECT_EQ(rig.ui.notices.notes.toasts().front(), (panels::notes::Toast{"Frigate 2: path edit undone", ToastKind::Plain,
                                                                  kRigStart}));

  // With the link closed the formation step is taken but cannot be sent. It has to return to the
  // queue, or the player would lose that step, and the retry after the link opens would have
  // nothing to send.
  rig.link.closed = true;
  rig.command(CommandKind::Undo);
  EXPECT_EQ(rig.ui.watch.ships[ship(2)].movements,
            (std::deque<std::optional<proto::Movement>>{proto::movement::Formation{ship(1), proto::Slot{0, 0, 800}}}))
      << "a movement that did not leave goes back on the queue";
  EXPECT_EQ(rig.ui.notices.notes.toasts().back().text, "Not sent: no link");

  rig.link.closed = false;
  rig.command(CommandKind::Undo);
  EXPECT_EQ(rig.sent().back(), commands_movement(2, proto::movement::Formation{ship(1), proto::Slot{0, 0, 800}}));
  EXPECT_TRUE(rig.ui.watch.ships[ship(2)].movements.empty());
}

TEST(Commands, DraftCommandsAndActsOpenTheirDrafts) {
  UiRig rig{command_match()};
  rig.ui.selection.ship = ship(1);
  rig.act(act::OrbitItem{item::Ship{ship(5)}});
  // The numbers are positions in the draft variant: 1 for a path, 2 for a facing, 4 for an orbit's
  // radius. Reordering its alternatives changes what these checks mean.
  EXPECT_EQ(rig.ui.drafts.slot.index(), 4u) << "the orbit's radius follows the pointer";
  rig.command(CommandKind::Move);
  EXPECT_EQ(rig.ui.drafts.slot.index(), 1u) << "a path draft";
  // Cancel closes the path draft first, so the facing draft seen next was opened by the Facing
  // command from an empty slot.
  rig.command(CommandKind::Cancel);
  rig.command(CommandKind::Facing);
  EXPECT_EQ(rig.ui.drafts.slot.index(), 2u) << "no item, no waypoint: the facing draft";
  EXPECT_TRUE(rig.sent().empty());
}

TEST(Commands, ControlsFlipsTheSheet) {
  UiRig rig{command_match()};
  rig.command(CommandKind::Controls);
  EXPECT_TRUE(rig.ui.notices.controls_shown);
  rig.command(CommandKind::Controls);
  EXPECT_FALSE(rig.ui.notices.controls_shown);
}

TEST(Commands, SelectionActsKeepShipWaypointAndItemConsistent) {
  UiRig rig{command_match()};
  rig.ui.selection.item = Item{item::Ship{ship(5)}};
  // Selecting a waypoint also selects its ship and clears the item; selecting an item, further
  // down, clears the waypoint in turn. A waypoint and an item are thus not left selected together.
  rig.act(act::SelectWaypoint{ship(2), 7});
  EXPECT_EQ(rig.ui.selection.ship, ship(2));
  EXPECT_EQ(rig.ui.selection.waypoint, (SelectedWaypoint{ship(2), proto::WaypointId{7}}));
  EXPECT_FALSE(rig.ui.selection.item.has_value());

  rig.act(act::SelectOwn{ship(2)});
  EXPECT_TRUE(rig.ui.selection.waypoint.has_value()) << "the same ship keeps its waypoint";
  rig.act(act::SelectItem{Item{item::Rock{0}}});
  EXPECT_EQ(rig.ui.selection.item, (Item{item::Rock{0}}));
  EXPECT_FALSE(rig.ui.selection.waypoint.has_value());
  // The act carries an ordinary command, and its effect on the selection is the one the command
  // has when run directly.
  rig.act(act::RunCommand{Command::select_ship(1)});
  EXPECT_EQ(rig.ui.selection.ship, ship(1));
}

TEST(Commands, LeadOpensTheSlotOrRefusesNamingBothShips) {
  UiRig rig{command_match()};
  rig.act(act::Lead{ship(2)});
  EXPECT_EQ(rig.ui.drafts.slot, Drafting{drafting::None{}}) << "nothing without a selected ship";

  rig.ui.selection.ship = ship(1);
  rig.act(act::Lead{ship(2)});
  const auto* slot = std::get_if<drafting::FormationSlot>(&rig.ui.drafts.slot);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->lead, ship(2));
  EXPECT_EQ(slot->slot, vey_shader_common::vec3(-800.0f, 0.0f, 0.0f)) << "800 m behind the lead";
  EXPECT_EQ(slot->height_offset, 0.0f);
  EXPECT_FALSE(rig.ui.notices.notes.refusal().has_value());

  // The slot is emptied by hand so that finding it empty after the refusal proves that nothing was
  // opened, not that the earlier draft was left alone.
  rig.ui.drafts.slot = drafting::None{};
  // Ship 2 now follows ship 1. Letting it lead ship 1 as well would close a circle in which each
  // keeps station on the other.
  rig.stands(2, proto::movement::Formation{ship(1), proto::Slot{0, 0, 800}});
  rig.act(act::Lead{ship(2)});
  EXPECT_EQ(rig.ui.drafts.slot, Drafting{drafting::None{}});
  EXPECT_EQ(rig.ui.notices.notes.refusal(), (panels::notes::Refusal{"Frigate 2 can't lead Frigate 1", kRigStart}))
      << "a follower cannot lead its own lead";
  EXPECT_TRUE(rig.ui.notices.notes.toasts().empty());
}

TEST(Commands, ApproachingOrPointingClosesTheDraftAndSendsForTheSelectedShip) {
  UiRig rig{command_match()};
  // The pick state is open while no ship is selected: the act still closes it, though there is no
  // ship to send an order for.
  rig.ui.drafts.slot = drafting::FormationLead{};
  rig.act(act::ApproachShip{ship(5)});
  EXPECT_EQ(rig.ui.drafts.slot, Drafting{drafting::None{}});
  rig.ui.selection.ship = ship(1);
  rig.act(act::ApproachShip{ship(1)});
  EXPECT_TRUE(rig.sent().empty()) << "a ship never approaches itself";

  // Unlike the earlier Facing test, ship 1 is given no standing facing here, so there is no roll
  // to carry over and the order leaves it empty.
  rig.act(act::FaceAim{proto::aim::Ship{ship(4)}});
  const proto::Order pointed{ship(1), proto::command::Facing{proto::Facing{proto::aim::Ship{ship(4)}, std::nullopt}}};
  EXPECT_EQ(rig.sent(), std::vector<proto::Order>{pointed})
      << "no facing held: no roll";
}

}  // namespace
}  // namespace vey_client::play::ui
