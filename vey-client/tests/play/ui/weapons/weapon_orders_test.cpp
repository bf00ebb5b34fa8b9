// The weapon orders: the weapon keys fire, cease fire or refuse; the fire rule's orders, toast and
// refusals; the active target; the salvo steps; the cease act.
#include "vey-client/src/play/ui/weapons/orders.hpp"

#include <gtest/gtest.h>

#include "vey-client/tests/support/ui/ui_rig.hpp"

namespace vey_client::play::ui {
namespace {

using namespace testing;
using keys::Command;
using keys::CommandKind;

// These are the commands expected in weapon refusals. The salvo keys have none of their own here:
// their refusal is expected under the Missiles command.
const Command kLasersKey{CommandKind::Lasers};
const Command kMissilesKey{CommandKind::Missiles};

// Frigates 1, 4 and 5 fly as one formation led by Frigate 1, all locked on Frigate 2 (ship 10).
void locked_formation(UiRig& rig) {
  for (std::uint64_t id : {1, 4, 5}) rig.lock(id, 10, 100);
  rig.stands(4, std::nullopt, std::nullopt, 1);
  rig.stands(5, std::nullopt, std::nullopt, 1);
  // The flag selects the formation along with its leader, so a weapon key acts on ships 1, 4 and
  // 5.
  rig.select(1, true);
}

// The active target comes from ship 1's lock on ship 10. All three ships already have their lasers
// on it, so the key sends each an order with no target, which turns the weapon off, and shows no
// toast.
TEST(WeaponOrders, TheLasersKeyCeasesFireWhenTheWholeFormationIsOnTheActiveTarget) {
  UiRig rig{weapons_match()};
  locked_formation(rig);
  rig.stands(1, 10);
  rig.stands(4, 10, std::nullopt, 1);
  rig.stands(5, 10, std::nullopt, 1);
  weapons::weapon_key(rig.ui, rig.in(), Weapon::Lasers);
  EXPECT_EQ(rig.sent(), (std::vector<proto::Order>{laser_on(1, {}), laser_on(4, {}), laser_on(5, {})}));
  EXPECT_TRUE(rig.ui.notices.notes.toasts().empty());
  EXPECT_FALSE(rig.ui.notices.notes.refusal().has_value());
}

TEST(WeaponOrders, APendingOrderOnAnotherShipMakesTheKeyFireInstead) {
  UiRig rig{weapons_match()};
  locked_formation(rig);
  rig.stands(1, 10);
  rig.stands(4, 10, std::nullopt, 1);
  rig.stands(5, 10, std::nullopt, 1);
  // Ship 5 still stands on ship 10, but its unanswered order names 11 and is read first. The
  // formation is therefore not wholly on the active target, and the key fires.
  ASSERT_TRUE(rig.ui.send(laser_on(5, 11), rig.in()));
  // This empties the queue so that rig.sent() holds only the key's orders. The order to ship 5
  // still counts as pending in the Ui.
  rig.link.queued.clear();
  weapons::weapon_key(rig.ui, rig.in(), Weapon::Lasers);
  // Ships 1 and 4 are ordered again although they already fire at the target.
  EXPECT_EQ(rig.sent(), (std::vector<proto::Order>{laser_on(1, 10), laser_on(4, 10), laser_on(5, 10)}));
  ASSERT_EQ(rig.ui.notices.notes.toasts().size(), 1u);
  EXPECT_EQ(rig.ui.notices.notes.toasts().front(), (panels::notes::Toast{"Lasers on Frigate 2: 3 of 3", ToastKind::Plain, rig.now}));
}

TEST(WeaponOrders, WithoutAnActiveTargetTheKeyRefusesAndSendsNothing) {
  // Idle ships and no lock: all of them "engaged on no target", which must not read as engaged.
  UiRig rig{weapons_match()};
  rig.stands(4, std::nullopt, std::nullopt, 1);
  rig.select(1, true);
  weapons::weapon_key(rig.ui, rig.in(), Weapon::Lasers);
  EXPECT_EQ(rig.refusal(), (std::pair<std::string, std::optional<Command>>{
                               "No active target: select an enemy and lock it (R)", kLasersKey}));
  EXPECT_TRUE(rig.sent().empty()) << "one refusal, no order";
}

// armed() filters the list and refuses only when a list with ships in it ends up with none. A
// single ship is named in the text, several are called the formation, and one that is not in view
// becomes "a ship".
TEST(WeaponOrders, AShipOrFormationWithoutTheWeaponIsRefusedWithItsCommand) {
  struct Case {
    const char* what;
    std::vector<std::uint64_t> ships;
    const char* refusal;
  };
  const Case cases[] = {
      {"one corvette", {2}, "Corvette 1 has no missiles"},
      {"a formation of corvettes", {2, 3}, "No ship in the formation has missiles"},
      {"a ship not seen", {99}, "a ship has no missiles"},
  };
  for (const Case& c : cases) {
    UiRig rig{weapons_match()};
    std::vector<proto::ShipId> ships;
    for (std::uint64_t id : c.ships) ships.push_back(ship(id));
    EXPECT_TRUE(weapons::armed(rig.ui, rig.in(), Weapon::Missiles, ships).empty()) << c.what;
    EXPECT_EQ(rig.refusal(), (std::pair<std::string, std::optional<Command>>{c.refusal, kMissilesKey})) << c.what;
  }
  UiRig rig{weapons_match()};
  EXPECT_TRUE(weapons::armed(rig.ui, rig.in(), Weapon::Missiles, {}).empty());
  EXPECT_FALSE(rig.ui.notices.notes.refusal().has_value()) << "an empty list is refused nothing";
  // Corvettes 2 and 3 drop out. The rest keep the order asked for, 4 before 1, rather than being
  // sorted by id.
  const std::vector<proto::ShipId> mixed{ship(2), ship(4), ship(3), ship(1)};
  EXPECT_EQ(weapons::armed(rig.ui, rig.in(), Weapon::Missiles, mixed), (std::vector<proto::ShipId>{ship(4), ship(1)}));
}

TEST(WeaponOrders, TheActiveTargetLapsesWithItsLock) {
  UiRig rig{weapons_match()};
  EXPECT_FALSE(weapons::active_target(rig.ui, ship(1), rig.view).has_value());
  rig.lock(1, 10, 500);
  rig.lock(1, 11, 400);
  EXPECT_EQ(weapons::active_target(rig.ui, ship(1), rig.view), ship(11)) << "the oldest lock";
  // The choice stores the tick at which the lock began along with the target. It matches the lock
  // on 10 from tick 500, so it wins over the older lock on 11.
  rig.ui.watch.ships[ship(1)].active_target = ActiveTarget{ship(10), 500};
  EXPECT_EQ(weapons::active_target(rig.ui, ship(1), rig.view), ship(10)) << "the stored choice";
  // The lock on 10 ends and a new one begins at 800. The stored 500 no longer matches, so the
  // answer falls back to the oldest lock, the one on 11 from tick 400.
  rig.lock(1, 10, 700, std::nullopt, true);
  rig.lock(1, 10, 800, 860);
  EXPECT_EQ(weapons::active_target(rig.ui, ship(1), rig.view), ship(11)) << "begun again at 800: the choice lapsed";
}

TEST(WeaponOrders, FireSendsToTheReadyShipsThenToastsTheOthers) {
  UiRig rig{weapons_match()};
  for (std::uint64_t id : {1, 4, 5}) rig.lock(id, 10, 100);
  // Ship 4 is locked but has nothing to fire, while 3 missiles are enough for ship 1. Ships 2 and
  // 3 have no lock, which leaves 1 and 5 ready out of the five asked.
  rig.magazine(4, 0);
  rig.magazine(1, 3);
  // A stored salvo travels with its own ship's order: ship 5 fires 3, while ship 1 has no stored
  // choice and its order names no size.
  rig.ui.watch.ships[ship(5)].salvo = 3;
  const std::vector<proto::ShipId> asked{ship(1), ship(2), ship(3), ship(4), ship(5)};
  weapons::fire(rig.ui, rig.in(), Weapon::Missiles, ship(10), asked);
  EXPECT_EQ(rig.sent(), (std::vector<proto::Order>{missiles_on(1, 10), missiles_on(5, 10, 3)}));
  ASSERT_EQ(rig.ui.notices.notes.toasts().size(), 1u);
  // The toast is Flagged because ships were left out; a toast for a formation that fires in full
  // is Plain. Ships left out are grouped by reason.
  EXPECT_EQ(rig.ui.notices.notes.toasts().front(),
            (panels::notes::Toast{
                "Missiles on Frigate 2: 2 of 5, not locked: Corvette 1, Corvette 3, no missiles left: Frigate 4",
                ToastKind::Flagged, rig.now}));
  EXPECT_FALSE(rig.ui.notices.notes.refusal().has_value());
}

TEST(WeaponOrders, TheOrdersGoOutBeforeTheToast) {
  // With the link closed each order's failure is a toast of its own: they come first.
  UiRig rig{weapons_match()};
  rig.link.closed = true;
  for (std::uint64_t id : {1, 4}) rig.lock(id, 10, 100);
  weapons::fire(rig.ui, rig.in(), Weapon::Lasers, ship(10), std::vector<proto::ShipId>{ship(1), ship(4)});
  std::vector<std::string> texts;
  for (const auto& toast : rig.ui.notices.notes.toasts()) texts.push_back(toast.text);
  // The last toast still reads 2 of 2, because it counts the ships that were ready and not the
  // orders that the link accepted.
  EXPECT_EQ(texts, (std::vector<std::string>{"Not sent: no link", "Not sent: no link", "Lasers on Frigate 2: 2 of 2"}));
}

// With nobody ready the reason comes as a refusal under the weapon's own command, with no toast.
// In the second case Corvette 1 has no lock either, but the text names only Frigate 1, whose
// magazine is empty.
TEST(WeaponOrders, FireWithNoShipReadyRefusesWithTheReason) {
  struct Case {
    const char* what;
    Weapon weapon;
    std::vector<std::uint64_t> ships;
    std::vector<std::uint64_t> empty;  // locked, with an empty magazine
    const char* refusal;
  };
  const Case cases[] = {
      {"one ship, no lock", Weapon::Lasers, {1}, {}, "No lock on Frigate 2: lock it first (R)"},
      {"one locked ship out of missiles", Weapon::Missiles, {1, 2}, {1}, "Frigate 1 has no missiles left"},
      {"two locked ships out of missiles", Weapon::Missiles, {1, 6}, {1, 6}, "Frigate 1, Frigate 3 have no missiles left"},
  };
  for (const Case& c : cases) {
    UiRig rig{weapons_match()};
    for (std::uint64_t id : c.empty) {
      rig.lock(id, 10, 100);
      rig.magazine(id, 0);
    }
    std::vector<proto::ShipId> ships;
    for (std::uint64_t id : c.ships) ships.push_back(ship(id));
    weapons::fire(rig.ui, rig.in(), c.weapon, ship(10), ships);
    EXPECT_EQ(rig.refusal(), (std::pair<std::string, std::optional<Command>>{c.refusal, weapons::command_of(c.weapon)}))
        << c.what;
    EXPECT_TRUE(rig.sent().empty()) << c.what;
    EXPECT_TRUE(rig.ui.notices.notes.toasts().empty()) << c.what;
  }
}

TEST(WeaponOrders, ALockStillBeingMadeIsEnoughToFire) {
  UiRig rig{weapons_match()};
  // The lock will be made at tick 160, yet ship 10 already serves as the active target and the
  // order goes out.
  rig.lock(1, 10, 100, 160);
  rig.select(1);
  weapons::weapon_key(rig.ui, rig.in(), Weapon::Missiles);
  EXPECT_EQ(rig.sent(), (std::vector<proto::Order>{missiles_on(1, 10)}));
  EXPECT_TRUE(rig.ui.notices.notes.toasts().empty()) << "a single ready ship gets no toast";
}

TEST(WeaponOrders, SalvoStepsMoveByWholeCellsWithinOneCellAndTheFullSalvo) {
  UiRig rig{weapons_match()};
  rig.select(1);
  // The value is read anew at each call, so each check sees what the step before it stored.
  const auto stored = [&] { return rig.ui.watch.ships[ship(1)].salvo; };
  // No salvo is stored yet, and that counts as the full 7. A step moves by 2, so two steps down
  // give 5 and then 3; a third would give 1 and is dropped without a refusal.
  weapons::salvo_step(rig.ui, rig.in(), false);
  EXPECT_EQ(stored(), 5) << "from the full 7";
  weapons::salvo_step(rig.ui, rig.in(), false);
  EXPECT_EQ(stored(), 3);
  weapons::salvo_step(rig.ui, rig.in(), false);
  EXPECT_EQ(stored(), 3) << "1 would be below one cell";
  EXPECT_FALSE(rig.ui.notices.notes.refusal().has_value());
  // Starting from 5, a step up reaches 7, which is stored as 0, the mark for a full salvo. A
  // further step up leaves that 0 as it is.
  rig.ui.watch.ships[ship(1)].salvo = 5;
  weapons::salvo_step(rig.ui, rig.in(), true);
  EXPECT_EQ(stored(), 0) << "7 reached: stored as a full salvo";
  weapons::salvo_step(rig.ui, rig.in(), true);
  EXPECT_EQ(stored(), 0) << "never past full";
  EXPECT_TRUE(rig.sent().empty()) << "no engagement to update";
}

TEST(WeaponOrders, ASalvoStepUpdatesOnlyTheSelectedShipsRunningEngagement) {
  UiRig rig{weapons_match()};
  rig.stands(1, std::nullopt, 10);
  // Ship 4 fires missiles at the same target in the selected formation, yet gets no order. Only
  // ship 1 is sent its engagement again, with the new size 5, which is 7 less one step of 2.
  rig.stands(4, std::nullopt, 10, 1);
  rig.select(1, true);
  weapons::salvo_step(rig.ui, rig.in(), false);
  EXPECT_EQ(rig.sent(), (std::vector<proto::Order>{missiles_on(1, 10, 5)}));
}

TEST(WeaponOrders, BothSalvoKeysRefuseAShipWithoutALauncherWithTheMissilesCommand) {
  // The missing launcher must be refused whichever way the salvo is stepped.
  for (const bool more : {false, true}) {
    UiRig rig{weapons_match()};
    rig.select(2);
    weapons::salvo_step(rig.ui, rig.in(), more);
    EXPECT_EQ(rig.refusal(), (std::pair<std::string, std::optional<Command>>{"Corvette 1 has no missiles", kMissilesKey}));
  }
}

TEST(WeaponOrders, TheFullSalvoNeedsASeenShipAndALoadedBodyWithCells) {
  UiRig rig{weapons_match()};
  // The same launcher is passed for each ship, so the empty answers below come from the ship or
  // its body and not from the launcher.
  const proto::Launcher& launcher = *rig.h.c().classes.find(proto::ClassId{0})->launcher;
  EXPECT_EQ(weapons::full_salvo(ship(1), launcher, rig.view), 7);
  EXPECT_FALSE(weapons::full_salvo(ship(99), launcher, rig.view).has_value()) << "not seen";
  EXPECT_FALSE(weapons::full_salvo(ship(2), launcher, rig.view).has_value()) << "a body without cells";
  // The body is copied first, so that adding cells does not change the shared one that other tests
  // use.
  auto body = std::make_shared<vey_asset::body::BodyFile>(*picture::testing::body());
  // 65,536 is one more than sixteen bits can hold. Cut down to that width it would become 0, and
  // the frigate would look like a body without cells.
  body->launch_cells->cells.resize(65536, body->launch_cells->cells.front());
  rig.h.tables.bodies[picture::testing::asset("frigate")] = body;
  EXPECT_EQ(weapons::full_salvo(ship(1), launcher, rig.view), 7) << "65,536 cells count as 65,535, not as 0";
  rig.h.tables.bodies.erase(picture::testing::asset("frigate"));
  EXPECT_FALSE(weapons::full_salvo(ship(1), launcher, rig.view).has_value()) << "a body not loaded";
}

TEST(WeaponOrders, EngagedReadsAnUnansweredOrderBeforeTheStanding) {
  UiRig rig{weapons_match()};
  rig.stands(1, 10, 11);
  EXPECT_EQ(weapons::engaged(rig.ui, Weapon::Lasers, ship(1), rig.view), ship(10));
  EXPECT_EQ(weapons::engaged(rig.ui, Weapon::Missiles, ship(1), rig.view), ship(11));
  // The standing still names ship 10 after this order, so an empty answer can only come from the
  // pending order. The check after it relies on the order having been sent, hence the ASSERT.
  ASSERT_TRUE(rig.ui.send(laser_on(1, {}), rig.in()));
  EXPECT_FALSE(weapons::engaged(rig.ui, Weapon::Lasers, ship(1), rig.view).has_value()) << "a pending weapon-off order";
  EXPECT_FALSE(weapons::engaged(rig.ui, Weapon::Lasers, ship(99), rig.view).has_value());
  // An empty list passes whatever the target, so a true answer does not prove that any ship is
  // firing.
  EXPECT_TRUE(weapons::all_engaged(rig.ui, Weapon::Lasers, ship(10), {}, rig.view)) << "true for no ships";
}

TEST(WeaponOrders, TheCeaseActStopsOnlyTheEngagedShips) {
  UiRig rig{weapons_match()};
  rig.stands(1, 10, 10);
  // Ship 4 fires missiles only, at another target than ship 1. The cease act ignores the target
  // and sends nothing for ship 4's idle lasers, which makes three orders rather than four.
  rig.stands(4, std::nullopt, 11, 1);
  rig.select(1, true);
  weapons::cease(rig.ui, rig.in(), act::Ceased::Both);
  EXPECT_EQ(rig.sent(), (std::vector<proto::Order>{laser_on(1, {}), missiles_on(1, {}), missiles_on(4, {})}));
}

}  // namespace
}  // namespace vey_client::play::ui
