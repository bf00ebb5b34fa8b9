// Sending orders from the in-match UI over the session's order list and a stand-in link: a sent
// order shows as pending, a refused or linkless one becomes a flagged toast (and a warning when
// the link refused it) and leaves nothing behind; the selection's group; the viewer's home.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "vey-client/src/play/ui/linked_orders.hpp"
#include "vey-client/src/play/ui/ui.hpp"
#include "vey-client/tests/play/picture/picture_fixture.hpp"
#include "vey-client/tests/support/fake_link.hpp"
#include "vey-client/tests/support/ui/ui_rig.hpp"
#include "vey-common/tests/logging/capture.hpp"

namespace vey_client::play::ui {
namespace {

using namespace std::chrono_literals;
using picture::orders::LinkedOrders;
using picture::orders::OrderList;
using picture::testing::appears;
using picture::testing::Harness;
using picture::testing::ship;
using picture::testing::whole;
using testing::UiRig;
using panels::notes::Toast;
using vey_client::testing::FakeLink;
using vey_common::logging::Level;
using vey_common::logging::testing::CapturedOnThisThread;
namespace proto = vey_protocol;

// Sends orders through a UiRig, with a LinkedOrders joining an order list to a FakeLink, and reads
// the outcome from the toasts, the pending movements, the link's queue and the captured warnings.
// The group and formation tests build on the same state: they set standing orders first and then
// send, because a pending movement counts in place of the standing one. The remaining tests need
// no link and cover the viewer's home, what a new field resets and the limit on undo steps.
const Instant kSendNow = Instant{} + 1000h;

// The rounded position is dereferenced without a check, so x must be a coordinate that the
// rounding accepts; the tests pass 0, 1024 and 2048.
proto::Waypoint send_waypoint(std::uint8_t id, int x) {
  return proto::Waypoint{proto::WaypointId{id}, *proto::WirePosition::round(proto::GridPos{x, 0, 0}), std::nullopt};
}
// Path::make must accept the list, since its result is dereferenced at once; the tests give it one
// or two waypoints.
proto::Movement send_path(std::vector<proto::Waypoint> waypoints) {
  return proto::movement::Path{*proto::Path::make(std::move(waypoints))};
}
proto::Order path_order(std::uint64_t id) {
  return proto::Order{ship(id), proto::command::Movement{send_path({send_waypoint(3, 1024), send_waypoint(4, 2048)})}};
}
proto::Movement in_formation(std::uint64_t leader) { return proto::movement::Formation{ship(leader), proto::Slot{0, 0, 64}}; }

// Parses each captured line as JSON and keeps the fields of those whose message equals the given
// one exactly. A line that is not JSON throws and so fails the calling test.
std::vector<nlohmann::json> send_warnings(const CapturedOnThisThread& captured, std::string_view message) {
  std::vector<nlohmann::json> found;
  for (const std::string& line : captured.lines()) {
    auto event = nlohmann::json::parse(line);
    if (event["fields"]["message"] == message) found.push_back(event["fields"]);
  }
  return found;
}

// A match with the viewer's ships 1 to 4 in it, numbered 1 to 4; the UI at its start.
testing::UiMatch send_match() {
  testing::UiMatch match;
  for (std::uint64_t id = 1; id <= 4; ++id) match.ships.push_back({id, 1, proto::Team::Alpha, std::uint16_t(id)});
  // Toasts are stamped with the match's time, and the refusal test compares that stamp with this
  // same constant.
  match.now = kSendNow;
  return match;
}

TEST(UiSend, ASentOrderIsNumberedQueuedAndShowsItsWaypointsAsPending) {
  UiRig rig{send_match()};
  FakeLink link;
  LinkedOrders orders(rig.h.orders, link);
  // The capture has to exist before the send, or a warning logged during it would be missed and
  // the empty check below would prove nothing.
  const CapturedOnThisThread captured(Level::Warn);
  EXPECT_TRUE(rig.ui.send(path_order(2), rig.in(&orders)));
  EXPECT_EQ(link.queued_numbers(), std::vector<proto::OrderNumber>{42}) << "the welcome's last order was 41";
  const proto::Movement* pending = rig.ui.watch.shown.editing(ship(2));
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(*pending, std::get<proto::command::Movement>(path_order(2).command).movement);
  EXPECT_EQ(rig.ui.watch.shown.kept(ship(2), *pending).size(), 2u) << "both waypoints shown";
  EXPECT_TRUE(rig.ui.notices.notes.toasts().empty());
  EXPECT_TRUE(captured.lines().empty());
}

TEST(UiSend, AnOrderThatDoesNotLeaveIsAFlaggedToastAndLeavesNothingPending) {
  struct Case {
    const char* what;
    bool linked;
    std::optional<vey_transport::client::NotSent> refusal;
    bool numbers_used_up;
    const char* toast;
    const char* not_sent;  // the warning's field; null: no warning
  };
  // The rows differ in where the order stops: at the link, at the numbering, or before either
  // because no order list is passed. Only a full queue has a toast of its own; the others all read
  // as no link.
  const Case cases[] = {
      {"a full record queue", true, vey_transport::client::NotSent::Full, false, "Not sent: the link is backed up", "Full"},
      {"a closed link", true, vey_transport::client::NotSent::Closed, false, "Not sent: no link", "Closed"},
      {"a record too large for a datagram", true, vey_transport::client::NotSent::TooLarge, false, "Not sent: no link",
       "TooLarge"},
      {"no order number left", true, std::nullopt, true, "Not sent: no link", "NumbersUsedUp"},
      {"a match kept from a lost session", false, std::nullopt, false, "Not sent: no link", nullptr},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh rig, link and list, so the single toast and the empty queue can only
    // come from that case's send.
    UiRig rig{send_match()};
    FakeLink link;
    link.refusal = c.refusal;
    // With the last number already at the type's maximum there is no next one to give. That case
    // sets no refusal on the link, so the numbering alone has to stop the order.
    OrderList list(41, c.numbers_used_up ? std::numeric_limits<proto::OrderNumber>::max() : 41);
    LinkedOrders orders(list, link);
    const CapturedOnThisThread captured(Level::Warn);
    EXPECT_FALSE(rig.ui.send(path_order(2), rig.in(c.linked ? &orders : nullptr))) << c.what;

    ASSERT_EQ(rig.ui.notices.notes.toasts().size(), 1u) << c.what;
    const Toast& toast = rig.ui.notices.notes.toasts().front();
    EXPECT_EQ(toast.text, c.toast) << c.what;
    EXPECT_EQ(toast.kind, ToastKind::Flagged) << c.what;
    EXPECT_EQ(toast.at, kSendNow) << c.what;
    EXPECT_EQ(rig.ui.watch.shown.editing(ship(2)), nullptr) << c.what;
    EXPECT_TRUE(rig.ui.watch.shown.ships().empty()) << c.what << ": nothing recorded";
    EXPECT_EQ(list.size(), 0u) << c.what << ": nothing kept in the order list";
    EXPECT_TRUE(link.queued.empty()) << c.what;

    const auto warned = send_warnings(captured, kOrderNotSent);
    if (c.not_sent == nullptr) {
      EXPECT_TRUE(warned.empty()) << c.what;
    } else {
      ASSERT_EQ(warned.size(), 1u) << c.what;
      // The logged field is a string that itself holds JSON, a quoted name, so it is parsed once
      // more before it is compared.
      EXPECT_EQ(nlohmann::json::parse(warned[0]["not_sent"].get<std::string>()), c.not_sent) << c.what;
    }
  }
}

// The rig's group, in a list of its own.
std::vector<proto::ShipId> send_group(const UiRig& rig) {
  // Room and list start empty on each call, so no group can rest on what an earlier call left
  // behind.
  Ui::GroupRoom room;
  std::vector<proto::ShipId> ships;
  rig.ui.group(rig.view, room, ships);
  return ships;
}

TEST(UiSend, TheGroupIsTheSelectedShipAndWithShiftItsFollowersToAnyDepth) {
  UiRig rig{send_match()};
  // 2 follows 1; 3 follows 2; 4 flies its own path, though its order on its way joins it to 3.
  rig.stands(2, in_formation(1));
  rig.stands(3, in_formation(2));
  rig.stands(4, send_path({send_waypoint(1, 0)}));
  const std::vector<proto::ShipId> none;

  EXPECT_EQ(send_group(rig), none) << "no selected ship";
  rig.ui.selection.ship = ship(1);
  EXPECT_EQ(send_group(rig), std::vector{ship(1)}) << "without shift, followers or not";
  rig.ui.hover.modifiers.shift = true;
  EXPECT_EQ(send_group(rig), (std::vector{ship(1), ship(2), ship(3)}));

  FakeLink link;
  LinkedOrders orders(rig.h.orders, link);
  // The pending formation overrides 4's standing path, which makes the chain 4 to 3 to 2 to 1 and
  // brings 4 into the group of 1.
  ASSERT_TRUE(rig.ui.send(proto::Order{ship(4), proto::command::Movement{in_formation(3)}}, rig.in(&orders)));
  EXPECT_EQ(send_group(rig), (std::vector{ship(1), ship(2), ship(3), ship(4)})) << "a pending order counts";
  // Only 2 gets a new order. 3 still follows 2 and 4 still follows 3, but the chain no longer
  // reaches 1.
  ASSERT_TRUE(rig.ui.send(proto::Order{ship(2), proto::command::Movement{send_path({send_waypoint(1, 0)})}}, rig.in(&orders)));
  EXPECT_EQ(send_group(rig), std::vector{ship(1)}) << "2 leaves the formation, and 3 and 4 with it";

  rig.ui.selection.ship = ship(3);
  EXPECT_EQ(send_group(rig), (std::vector{ship(3), ship(4)}));
  rig.ui.selection.ship = ship(4);
  EXPECT_EQ(send_group(rig), std::vector{ship(4)}) << "shift held, no followers";
}

// Starting from 1, ship 2 is found as its follower, and then 1 as the follower of 2. A ship
// already in the group must not be taken again, or the walk would never end.
TEST(UiSend, AFormationLoopEndsTheFollowers) {
  UiRig rig{send_match()};
  rig.stands(1, in_formation(2));
  rig.stands(2, in_formation(1));
  rig.ui.selection.ship = ship(1);
  rig.ui.hover.modifiers.shift = true;
  EXPECT_EQ(send_group(rig), (std::vector{ship(1), ship(2)}));
}

// The formations among listed ships, read walking the shown orders beside the list, are those read
// by looking each listed ship up, whatever the list's order: rising, falling, two rising runs, and
// with a ship listed twice.
TEST(UiSend, FormationsAmongListedShipsReadEachShipsOrderInAnyListOrder) {
  UiRig rig{send_match()};
  rig.stands(2, in_formation(1));
  rig.stands(3, in_formation(2));
  FakeLink link;
  LinkedOrders orders(rig.h.orders, link);
  ASSERT_TRUE(rig.ui.send(proto::Order{ship(4), proto::command::Movement{in_formation(3)}}, rig.in(&orders)));
  // Ship 2 now has a standing formation behind 1 and a pending one behind 4, so a reader that took
  // the standing order would give the wrong leader.
  ASSERT_TRUE(rig.ui.send(proto::Order{ship(2), proto::command::Movement{in_formation(4)}}, rig.in(&orders)));
  const std::span<const picture::SeenShip> seen = rig.view.seen_ships();
  ASSERT_EQ(seen.size(), 4u);
  // Picks seen ships by index, repeats allowed. Indexes 2, 3, 0, 1 list ships 3, 4, 1, 2, whose
  // pairs are (3, 2), (4, 3) and (2, 4); ship 1 flies in no formation and adds none.
  const auto listed = [&](std::initializer_list<std::size_t> at) {
    std::vector<picture::SeenShip> ships;
    for (const std::size_t i : at) ships.push_back(seen[i]);
    return ships;
  };
  const std::vector<std::vector<picture::SeenShip>> lists = {
      {}, listed({0, 1, 2, 3}), listed({3, 2, 1, 0}), listed({2, 3, 0, 1}), listed({1, 1, 3, 3, 0}), listed({3})};
  // One room serves all the lists, so each call has to replace the pairs of the call before, not
  // add to them.
  Ui::GroupRoom room;
  for (std::size_t l = 0; l < lists.size(); ++l) {
    std::vector<std::pair<proto::ShipId, proto::ShipId>> looked_up;
    for (const picture::SeenShip& ship : lists[l]) {
      const proto::Movement* movement = rig.ui.watch.shown.editing(ship.ship);
      // The standing order is read only when no order is pending, and a ship may have neither.
      if (movement == nullptr && ship.standing != nullptr) movement = &ship.standing->movement;
      if (const auto* formation = movement ? std::get_if<proto::movement::Formation>(movement) : nullptr) {
        looked_up.emplace_back(ship.ship, formation->leader);
      }
    }
    rig.ui.formations_among(lists[l], room);
    EXPECT_EQ(room.pairs, looked_up) << "list " << l;
  }
  rig.ui.formations_among(listed({0, 1, 2, 3}), room);
  EXPECT_EQ(room.pairs, (std::vector<std::pair<proto::ShipId, proto::ShipId>>{
                            {ship(2), ship(4)}, {ship(3), ship(2)}, {ship(4), ship(3)}}))
      << "the orders on their way in place of the standing ones";
}

TEST(UiSend, AViewerWithoutATeamGetsAlphasHome) {
  Harness h;
  const PictureView view(*h.picture, h.tables);
  ASSERT_FALSE(view.team().has_value());
  const auto home_pose = home(view);
  ASSERT_TRUE(home_pose.has_value());
  EXPECT_EQ(home_pose->position, h.layout->sides[proto::Team::Alpha].station.position);
  // Were both stations at one place, the check above would pass for either side.
  EXPECT_NE(home_pose->position, h.layout->sides[proto::Team::Bravo].station.position);
}

TEST(UiState, ANewFieldResetsOnlyWhatDependsOnTheField) {
  Ui ui = Ui::at(proto::GridPos{0, 0, 0});
  // Distance, overlays and start tick are first given values that differ from those expected after
  // the reset, so a field left untouched would show.
  ui.camera.rig.frame_on(proto::GridPos{640, 0, 0}, 500.0f);
  ASSERT_EQ(ui.camera.rig.distance_m(), 500.0f);
  ui.watch.kept_overlays.emplace();
  ui.camera.match_start_seen = 300;
  ui.selection.ship = ship(2);
  ui.notices.notes.toast("kept", ToastKind::Plain, kSendNow);
  ui.watch.ships[ship(2)].salvo = 4;

  ui.new_field(proto::GridPos{1280, 0, 0});
  EXPECT_EQ(ui.camera.rig.focus(), (proto::GridPos{1280, 0, 0}));
  EXPECT_EQ(ui.camera.rig.distance_m(), 19000.0f);
  EXPECT_EQ(ui.camera.rig.yaw(), -2.6703539f);
  EXPECT_FALSE(ui.watch.kept_overlays.has_value());
  EXPECT_FALSE(ui.camera.match_start_seen.has_value()) << "the new field's start is framed again";
  EXPECT_EQ(ui.selection.ship, ship(2));
  EXPECT_EQ(ui.notices.notes.toasts().size(), 1u);
  EXPECT_EQ(ui.watch.ships.at(ship(2)).salvo, 4u);
}

TEST(UiState, AShipKeepsItsThirtyNewestUndoStepsEmptyOnesIncluded) {
  ShipUi own;
  own.remember(std::nullopt);
  // With the empty step before it this makes 31 steps, one more than are kept.
  for (std::uint8_t i = 1; i <= 30; ++i) own.remember(send_path({send_waypoint(i, 0)}));
  ASSERT_EQ(own.movements.size(), kMaxUndo);
  EXPECT_EQ(own.movements.front(), send_path({send_waypoint(1, 0)})) << "the empty step, the oldest, went";
  // An empty step takes up a place like any other: it pushes out step 1 and leaves steps 2 to 30
  // and itself, 30 in all.
  own.remember(std::nullopt);
  EXPECT_EQ(own.movements.size(), kMaxUndo);
  EXPECT_FALSE(own.movements.back().has_value());
  EXPECT_EQ(own.movements.front(), send_path({send_waypoint(2, 0)}));
}

}  // namespace
}  // namespace vey_client::play::ui
