// Shown orders: toasts from refusals and orders lost with the link, byte for byte; passed
// waypoints hidden from the drawn path; the leg a ship flies; landing of settled movements.
#include "vey-client/src/play/ui/shown.hpp"

#include <gtest/gtest.h>

#include <map>

#include "vey-client/tests/support/picture/fixture.hpp"
#include "vey-client/tests/play/picture/picture_fixture.hpp"

namespace vey_client::play::ui {
namespace {

using picture::testing::ship;
using vey_protocol::command::Lock;
using vey_protocol::command::Missiles;
using vey_protocol::command::Unlock;
namespace status = picture::orders::order_status;

// The statuses the UI reads, set by the test.
class FakeOrders final : public Orders {
 public:
  // Refuses without exception. These tests hand orders and slot numbers straight to
  // `ShownOrders::sent`, so nothing has to go through here.
  std::expected<Slot, NotSent> send(vey_protocol::Order) override { return std::unexpected(NotSent::Closed); }
  // `at` throws for a slot that has no status, so a test must set each slot before the `update`
  // that reads it. The returned reference points into the map and shows later changes to that
  // slot.
  const OrderStatus& status(Slot slot) const override { return statuses.at(slot); }
  std::map<Slot, OrderStatus> statuses;
};

// A picture that shows ships 1 (Frigate 3) and 2 (a class index no shown class has).
struct FakeView {
  struct Seen {
    vey_protocol::ClassId class_id;
    std::uint16_t number;
  };
  vey_protocol::ShownClasses shown = picture::testing::shown_classes();
  // Covers the three cases a name depends on: a ship seen with a known class, one seen with an
  // unknown class, and one not seen at all. The wording functions accept this type beside the real
  // `PictureView`, with no base class in common.
  [[nodiscard]] std::optional<Seen> seen(ShipId id) const {
    if (id == ship(1)) return Seen{vey_protocol::ClassId{0}, 3};
    if (id == ship(2)) return Seen{vey_protocol::ClassId{9}, 4};
    return std::nullopt;
  }
  [[nodiscard]] const vey_protocol::ShownClasses& classes() const { return shown; }
};

// `round` is dereferenced unchecked, so `x` must lie in the range a wire position can hold.
// Rounding may move the point, which is why expectations use `at.grid()` and not the number passed
// in.
Waypoint waypoint(std::uint8_t id, int x) {
  return Waypoint{WaypointId{id}, *vey_protocol::WirePosition::round(vey_protocol::GridPos{x, 0, 0}), std::nullopt};
}
// `Path::make` can refuse a list and its result is used unchecked, so pass only waypoints that
// form a valid path.
vey_protocol::Movement path(std::vector<Waypoint> waypoints) {
  return vey_protocol::movement::Path{*vey_protocol::Path::make(std::move(waypoints))};
}
vey_protocol::Command move(std::vector<Waypoint> waypoints) {
  return vey_protocol::command::Movement{path(std::move(waypoints))};
}
std::vector<std::uint8_t> ids(const std::vector<Waypoint>& waypoints) {
  std::vector<std::uint8_t> out;
  for (const Waypoint& w : waypoints) out.push_back(w.id.value);
  return out;
}

TEST(ShownOrders, EveryReasonHasItsWordsAndTheToastsReadAsTheTemplates) {
  const std::vector<std::pair<RejectReason, std::string_view>> reasons{
      {RejectReason::NotYourShip, "not your ship"},
      {RejectReason::ShipGone, "the ship is gone"},
      {RejectReason::NotRunning, "the match isn't running"},
      {RejectReason::TargetNotSeen, "target out of sight"},
      {RejectReason::LocksFull, "locks full"},
      {RejectReason::NoSuchWeapon, "no such weapon"},
      {RejectReason::MagazineEmpty, "no missiles left"},
      {RejectReason::NotLocked, "no lock on the target"},
      {RejectReason::NotAnEnemy, "not an enemy"},
      {RejectReason::LeaderNotYours, "the leader isn't one of your ships"},
      {RejectReason::FormationLoop, "the leader follows this ship"},
      {RejectReason::Itself, "a ship can't do that to itself"},
  };
  for (const auto& [reason, text] : reasons) EXPECT_EQ(words(reason), text);

  const FakeView view;
  EXPECT_EQ((OrderToast{ship(1), failure::Refused{RejectReason::MagazineEmpty}}.words(view)),
            "Frigate 3: order refused: no missiles left");
  EXPECT_EQ((OrderToast{ship(1), failure::NotApplied{}}.words(view)),
            "Frigate 3: order not applied, the link dropped");
  // Ship 2 is seen but its class is unknown, and ship 5 below is not seen. Both fall back to "a
  // ship", and the number is dropped with the class name.
  EXPECT_EQ((OrderToast{ship(2), failure::NotApplied{}}.words(view)), "a ship: order not applied, the link dropped");
  EXPECT_EQ((OrderToast{ship(5), failure::Refused{RejectReason::Itself}}.words(view)),
            "a ship: order refused: a ship can't do that to itself");
  EXPECT_EQ(numbered_name(view.classes(), vey_protocol::ClassId{1}, 12), "Station 12");
  EXPECT_EQ(numbered_name(view.classes(), vey_protocol::ClassId{2}, 12), "a ship");
}

// Repeats the naming with a picture built from applied records instead of the fake. Ship 6 belongs
// to the other team and is named all the same, while ship 5 never appeared.
TEST(ShownOrders, ToastsNameTheShipsThePictureShows) {
  picture::testing::Harness h;
  ASSERT_TRUE(h.apply({{20, picture::testing::appears(4, 1, vey_protocol::Team::Alpha, 3)},
                       {20, picture::testing::appears(6, 2, vey_protocol::Team::Bravo, 12, 1)}},
                      20));
  const ui::PictureView view(*h.picture, h.tables);
  EXPECT_EQ((OrderToast{ship(4), failure::Refused{RejectReason::MagazineEmpty}}.words(view)),
            "Frigate 3: order refused: no missiles left");
  EXPECT_EQ(ship_name(view, ship(6)), "Station 12");
  EXPECT_EQ((OrderToast{ship(5), failure::NotApplied{}}.words(view)), "a ship: order not applied, the link dropped");
}

// What one shown order's status sequence gives in toasts, frame by frame.
struct Sequence {
  const char* name;
  std::vector<OrderStatus> frames;
  std::vector<std::size_t> toasts;  // per frame
};

TEST(ShownOrders, OnlyNewRefusalsAndOrdersNeverTakenAfterTheLinkDroppedBecomeToasts) {
  // A toast comes from a change between two updates, not from a state. The same refusal seen again
  // gives none, but the same reason at tick 6 after tick 5 is a new refusal and gives a second
  // one. After a lost link only `NotTaken` is reported, and `Unknown` stays silent because it does
  // not say that the order failed.
  const std::vector<Sequence> cases{
      {"refused, then unchanged",
       {status::Pending{}, status::Refused{RejectReason::MagazineEmpty, 5}, status::Refused{RejectReason::MagazineEmpty, 5}},
       {0, 1, 0}},
      {"refused again at a later tick", {status::Refused{RejectReason::LocksFull, 5}, status::Refused{RejectReason::LocksFull, 6}}, {1, 1}},
      {"lost, then never taken", {status::LinkLost{}, status::NotTaken{}, status::NotTaken{}}, {0, 1, 0}},
      {"lost, then taken", {status::LinkLost{}, status::Taken{}}, {0, 0}},
      {"lost, then unknown", {status::LinkLost{}, status::Unknown{}}, {0, 0}},
      {"applied twice", {status::Applied{4}, status::Applied{9}}, {0, 0}},
  };
  for (const Sequence& c : cases) {
    // A new object for each case, since the status seen in the last frame is remembered and would
    // leak into the next sequence.
    ShownOrders shown;
    FakeOrders orders;
    shown.sent(ship(1), Missiles{std::nullopt}, 0);
    for (std::size_t frame = 0; frame < c.frames.size(); ++frame) {
      orders.statuses[0] = c.frames[frame];
      EXPECT_EQ(shown.update(orders).size(), c.toasts[frame]) << c.name << ", frame " << frame;
    }
  }
}

// The orders are sent out of order on purpose: ship 2 before ship 1, and the locks before missiles
// and facing. The expected list then cannot come from the order of sending.
TEST(ShownOrders, ToastsComeShipByShipInKindOrderThenTheLocks) {
  ShownOrders shown;
  FakeOrders orders;
  shown.sent(ship(2), Lock{ship(8)}, 0);
  shown.sent(ship(2), Unlock{ship(9)}, 1);
  shown.sent(ship(2), Lock{ship(7)}, 2);
  shown.sent(ship(2), Missiles{std::nullopt}, 3);
  shown.sent(ship(2), vey_protocol::command::Laser{ship(8)}, 4);
  shown.sent(ship(2), vey_protocol::command::Facing{std::nullopt}, 5);
  shown.sent(ship(1), move({waypoint(1, 0)}), 6);
  // All seven slots need a status before the first `update`, or the lookup in `FakeOrders` throws.
  for (Slot slot = 0; slot < 7; ++slot) orders.statuses[slot] = status::Pending{};
  EXPECT_TRUE(shown.update(orders).empty());

  // An applied lock leaves the list without a toast, while the refused one in slot 2 leaves it
  // with one. The laser in slot 4 stays pending and gives nothing.
  orders.statuses[0] = status::Applied{3};
  orders.statuses[2] = status::Refused{RejectReason::LocksFull, 3};
  orders.statuses[3] = status::Refused{RejectReason::MagazineEmpty, 3};
  orders.statuses[5] = status::Refused{RejectReason::NotRunning, 3};
  orders.statuses[6] = status::Refused{RejectReason::ShipGone, 3};
  const std::vector<OrderToast> expected{
      {ship(1), failure::Refused{RejectReason::ShipGone}},
      {ship(2), failure::Refused{RejectReason::NotRunning}},
      {ship(2), failure::Refused{RejectReason::MagazineEmpty}},
      {ship(2), failure::Refused{RejectReason::LocksFull}},
  };
  EXPECT_EQ(shown.update(orders), expected);
  // Settled locks leave; the pending unlock stays until it settles too.
  ASSERT_EQ(shown.ship(ship(2)).locks.size(), 1u);
  EXPECT_EQ(shown.ship(ship(2)).locks[0].slot, 1u);
}

// `watch` compares the ship's standing path with the one from the call before and returns the
// waypoints that dropped out as passed. These tests depend on the order of the calls, since each
// one becomes the base for the next.
TEST(ShownOrders, WatchingHidesPassedWaypointsAndFollowsTheLeg) {
  ShownOrders shown;
  FakeOrders orders;
  const Waypoint a = waypoint(1, 1000), b = waypoint(2, 2000), c = waypoint(3, 3000);
  const auto standing_abc = path({a, b, c});
  EXPECT_TRUE(shown.watch(ship(1), &standing_abc).empty());  // nothing was watched before
  EXPECT_FALSE(shown.ship(ship(1)).leg);

  const auto standing_c = path({c});
  EXPECT_EQ(ids(shown.watch(ship(1), &standing_c)), (std::vector<std::uint8_t>{1, 2}));
  // From A, B, C to C alone means the ship has passed B and now flies to C, so the leg runs from
  // B's place to the waypoint C.
  EXPECT_EQ(shown.ship(ship(1)).leg, std::pair(b.at.grid(), c));
  EXPECT_TRUE(shown.watch(ship(1), &standing_c).empty());  // the same path again
  // The old path is filtered by what has passed: A and B are hidden and only C is left to draw.
  // `kept_points` below applies the same filter but gives places with their ids.
  EXPECT_EQ(ids(shown.kept(ship(1), standing_abc)), (std::vector<std::uint8_t>{3}));
  std::vector<PathPoint> points;
  shown.kept_points(ship(1), standing_abc, points);
  EXPECT_EQ(points, (std::vector<PathPoint>{{c.at.grid(), c.id}}));

  // The UI gives id 2 to a new waypoint: it shows again.
  shown.reused(ship(1), WaypointId{2});
  // Only id 2 was freed, so id 1 stays hidden.
  EXPECT_EQ(ids(shown.kept(ship(1), standing_abc)), (std::vector<std::uint8_t>{2, 3}));

  // A path that still starts at C keeps the leg; one that starts elsewhere clears it.
  const auto standing_ce = path({c, waypoint(5, 5000)});
  EXPECT_TRUE(shown.watch(ship(1), &standing_ce).empty());
  EXPECT_EQ(shown.ship(ship(1)).leg, std::pair(b.at.grid(), c));
  const auto standing_d = path({waypoint(4, 4000)});
  // C and the waypoint with id 5 are both missing from the new path, so both count as passed. D
  // was not in the path before, so no leg to it can be told and the old one is cleared.
  EXPECT_EQ(ids(shown.watch(ship(1), &standing_d)), (std::vector<std::uint8_t>{3, 5}));
  EXPECT_FALSE(shown.ship(ship(1)).leg);
  // With no standing movement at all, what was left of the last path counts as passed.
  EXPECT_EQ(ids(shown.watch(ship(1), nullptr)), (std::vector<std::uint8_t>{4}));
}

TEST(ShownOrders, APathOrderOnItsWayKeepsItsWaypointsFromBeingPassed) {
  ShownOrders shown;
  FakeOrders orders;
  const Waypoint a = waypoint(1, 1000), b = waypoint(2, 2000), c = waypoint(3, 3000);
  const auto standing_abc = path({a, b, c});
  (void)shown.watch(ship(1), &standing_abc);
  shown.sent(ship(1), move({b, c}), 0);  // the player re-sends a path through B
  orders.statuses[0] = status::Pending{};
  (void)shown.update(orders);
  // Compares addresses: `editing` returns the stored movement itself, not a copy, as long as the
  // order is open.
  EXPECT_EQ(shown.editing(ship(1)), &shown.ship(ship(1)).movement->value);

  const auto standing_c = path({c});
  EXPECT_EQ(ids(shown.watch(ship(1), &standing_c)), (std::vector<std::uint8_t>{1}));  // B is in the pending path
  EXPECT_FALSE(shown.ship(ship(1)).leg);  // the waypoint before C is B, which did not pass
  // The order still on its way is held here across the watch, which is what shields B. It goes
  // only at a watch that follows its settling, as the end of this test shows.
  ASSERT_EQ(shown.ship(ship(1)).landing.size(), 1u);

  // Once refused, the order lands at the next watch.
  orders.statuses[0] = status::Refused{RejectReason::NotRunning, 8};
  // The refusal gives its toast and ends the editing at once, before the next watch takes the
  // order out of `landing`.
  EXPECT_EQ(shown.update(orders).size(), 1u);
  EXPECT_EQ(shown.editing(ship(1)), nullptr);
  const auto standing_c_again = path({c, waypoint(5, 5000)});
  EXPECT_TRUE(shown.watch(ship(1), &standing_c_again).empty());
  EXPECT_TRUE(shown.ship(ship(1)).landing.empty());
}

TEST(ShownOrders, ALinkLostMovementStillShieldsItsWaypointsAndShipsCanBeDropped) {
  ShownOrders shown;
  FakeOrders orders;
  const Waypoint a = waypoint(1, 1000), b = waypoint(2, 2000);
  const auto standing_ab = path({a, b});
  (void)shown.watch(ship(1), &standing_ab);
  shown.sent(ship(1), move({a}), 0);
  orders.statuses[0] = status::LinkLost{};
  EXPECT_TRUE(shown.update(orders).empty());
  const vey_protocol::Movement holding = vey_protocol::movement::Holding{};
  // Holding has no waypoints, so A and B both vanish. A is also in the order whose fate is
  // unknown, so only B counts as passed.
  EXPECT_EQ(ids(shown.watch(ship(1), &holding)), (std::vector<std::uint8_t>{2}));
  EXPECT_EQ(shown.ship(ship(1)).landing.size(), 1u);

  (void)shown.ship(ship(3));
  // The predicate names the ships to keep. Ship 1 goes although an order of its own is still in
  // `landing`, and ship 3 stays with nothing but an entry.
  shown.keep_ships([](ShipId id) { return id != ship(1); });
  EXPECT_EQ(shown.ships().size(), 1u);
  EXPECT_TRUE(shown.ships().contains(ship(3)));
}

}  // namespace
}  // namespace vey_client::play::ui
