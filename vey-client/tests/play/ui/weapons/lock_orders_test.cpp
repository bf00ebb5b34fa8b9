// The lock orders: toggling one ship's lock, a formation's locks and their toast, the Ctrl+click,
// the unlock act and the radial menu's lock and weapon entries.
#include "vey-client/src/play/ui/weapons/lock_orders.hpp"
#include "vey-client/src/play/ui/weapons/orders.hpp"

#include <gtest/gtest.h>

#include <random>

#include "vey-client/tests/support/ui/ui_rig.hpp"

namespace vey_client::play::ui {
namespace {

using namespace testing;
using keys::Command;
using keys::CommandKind;

// A refusal carries the command it answers as well as its text, so these tests compare the two as
// a pair. Refusals from a Ctrl+click are expected under this same command.
const Command kLockKey{CommandKind::Lock};

// The first id is the ship that gets the order and the second its target. Both are plain integers,
// so swapping them still compiles and yields a valid order for the wrong ship.
proto::Order lock_order(std::uint64_t id, std::uint64_t target) {
  return proto::Order{ship(id), proto::command::Lock{ship(target)}};
}
proto::Order unlock_order(std::uint64_t id, std::uint64_t target) {
  return proto::Order{ship(id), proto::command::Unlock{ship(target)}};
}
// Ui::group writes into a room and a vector that the caller supplies. Both are local here, and the
// result reflects the selection at the moment of the call.
std::vector<proto::ShipId> group_now(const UiRig& rig) {
  Ui::GroupRoom room;
  std::vector<proto::ShipId> ships;
  rig.ui.group(rig.view, room, ships);
  return ships;
}

// The order of the entries is kept, so comparing labels checks their sequence as well as their
// wording.
std::vector<std::string> labels(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const Entry& entry : entries) out.push_back(entry.label);
  return out;
}

TEST(LockOrders, ToggleUnlocksALockBeingMadeAndRefusesAShipWithFullLocks) {
  UiRig rig{weapons_match()};
  // The fourth argument is the tick at which the lock will be made; without it the lock is already
  // held.
  rig.lock(1, 10, 100, 160);
  weapons::toggle_lock(rig.ui, rig.in(), ship(1), ship(10));
  EXPECT_EQ(rig.sent(), (std::vector<proto::Order>{unlock_order(1, 10)})) << "not a second Lock";

  // The Unlock just sent has not changed the view, so the lock on 10 still takes a place. With 11
  // added, ship 1 has 2 of 2 places taken and the toggle on 12 is refused.
  rig.lock(1, 11, 100);
  weapons::toggle_lock(rig.ui, rig.in(), ship(1), ship(12));
  EXPECT_EQ(rig.refusal(), (std::pair<std::string, std::optional<Command>>{"Locks full (2)", kLockKey}));
  // The one order is still the earlier Unlock: the refused toggle added none.
  EXPECT_EQ(rig.sent().size(), 1u);

  // Places are counted per ship. Ship 4 has no locks, so the same target that ship 1 unlocked gets
  // a Lock from it.
  weapons::toggle_lock(rig.ui, rig.in(), ship(4), ship(10));
  EXPECT_EQ(rig.sent().back(), lock_order(4, 10));
}

// A ship already on the target is left out of both numbers in the toast. In the first case ship 1
// is on it, 5 is full, and 4 and 6 are free, which gives 2 ships locking and 1 full.
TEST(LockOrders, AFormationLocksWithItsFreeShipsAndCountsTheFullOnes) {
  struct Case {
    const char* what;
    std::vector<std::uint64_t> full;  // each holds two other locks
    std::vector<proto::Order> sent;
    const char* toast;
  };
  const Case cases[] = {
      {"one already on it, one full, two free", {5}, {lock_order(4, 10), lock_order(6, 10)},
       "Formation locking Frigate 2: 2 ships, 1 with locks full"},
      {"every candidate full", {4, 5, 6}, {}, "Formation locking Frigate 2: 0 ships, 3 with locks full"},
      {"one free", {4, 5}, {lock_order(6, 10)}, "Formation locking Frigate 2: 1 ship, 2 with locks full"},
  };
  for (const Case& c : cases) {
    UiRig rig{weapons_match()};
    rig.lock(1, 10, 100);
    // A full ship gets one held lock and one still being made, since both states take a place.
    // Neither is on ship 10, or the ship would count as already locking it.
    for (std::uint64_t id : c.full) {
      rig.lock(id, 11, 100);
      rig.lock(id, 12, 100, 150);
    }
    // The ships are passed in directly, so the rig needs no selection or formation here, and the
    // orders are expected in the order of this list.
    weapons::lock_group(rig.ui, rig.in(), std::vector<proto::ShipId>{ship(1), ship(4), ship(5), ship(6)}, ship(10));
    EXPECT_EQ(rig.sent(), c.sent) << c.what;
    // This one is an ASSERT because front() on an empty list of toasts would be undefined
    // behaviour.
    ASSERT_EQ(rig.ui.notices.notes.toasts().size(), 1u) << c.what;
    EXPECT_EQ(rig.ui.notices.notes.toasts().front(), (panels::notes::Toast{c.toast, ToastKind::Plain, rig.now})) << c.what;
  }
}

TEST(LockOrders, CtrlClickLocksOnlyAnEnemyShipAndNeverUnlocks) {
  struct Case {
    const char* what;
    Item item;
    std::vector<proto::Order> sent;
    const char* refusal;  // empty: none
  };
  const Case cases[] = {
      {"a rock", Item{item::Rock{0}}, {}, "Only an enemy ship can be locked"},
      {"a teammate's ship", Item{item::Ship{ship(12)}}, {}, "Only an enemy ship can be locked"},
      {"an own ship", Item{item::Ship{ship(4)}}, {}, "Only an enemy ship can be locked"},
      {"an enemy ship", Item{item::Ship{ship(11)}}, {lock_order(1, 11)}, ""},
      {"an enemy ship it locks already", Item{item::Ship{ship(10)}}, {}, ""},
  };
  for (const Case& c : cases) {
    UiRig rig{weapons_match()};
    // This lock serves the last case: a Ctrl+click on a target that is already locked sends
    // nothing and refuses nothing, unlike toggle_lock, which turns an existing lock into an
    // Unlock.
    rig.lock(1, 10, 100);
    rig.select(1, true);
    weapons::ctrl_lock(rig.ui, rig.in(), c.item);
    EXPECT_EQ(rig.sent(), c.sent) << c.what;
    EXPECT_EQ(rig.refusal().first, c.refusal) << c.what;
    // Without a refusal there is no command to compare, so the command is checked only where a
    // text is expected.
    if (*c.refusal != 0) {
      EXPECT_EQ(rig.refusal().second, kLockKey) << c.what;
    }
  }
  // The rock refused in the first case draws no refusal here, which shows that the missing
  // selection decides the outcome before the kind of item does.
  UiRig rig{weapons_match()};
  weapons::ctrl_lock(rig.ui, rig.in(), Item{item::Rock{0}});
  EXPECT_FALSE(rig.ui.notices.notes.refusal().has_value()) << "without a selected ship nothing happens";
}

TEST(LockOrders, TheUnlockActUnlocksEachShipThatLocksTheTarget) {
  UiRig rig{weapons_match()};
  // The last argument names the leader, so ships 4 and 5 fly with ship 1. Ship 4 gets no lock on
  // the target and must therefore get no Unlock.
  rig.stands(4, std::nullopt, std::nullopt, 1);
  rig.stands(5, std::nullopt, std::nullopt, 1);
  rig.lock(1, 10, 100);
  rig.lock(5, 10, 100, 140);
  rig.select(1, true);
  weapons::unlock(rig.ui, rig.in(), ship(10), true);
  EXPECT_EQ(rig.sent(), (std::vector<proto::Order>{unlock_order(1, 10), unlock_order(5, 10)}));
  // The view still shows ship 1's lock, so it is sent a second Unlock. With the flag false ship 5
  // is left out, and the total goes from 2 to 3 rather than to 4.
  weapons::unlock(rig.ui, rig.in(), ship(10), false);
  EXPECT_EQ(rig.sent().size(), 3u) << "the selected ship alone";
  EXPECT_TRUE(rig.ui.notices.notes.toasts().empty());
}

TEST(LockOrders, RadialEntriesOfferTheLockThenEachWeapon) {
  {
    UiRig rig{weapons_match()};
    rig.lock(2, 10, 100);
    // The corvette's lasers already stand on the target, so its laser entry becomes a cease entry.
    // It has no launcher, so no missile entry follows.
    rig.stands(2, 10);
    rig.select(2);
    const auto entries = weapons::lock_entries(rig.ui, ship(10), rig.view);
    EXPECT_EQ(labels(entries), (std::vector<std::string>{"Unlock", "Cease Lasers"}));
    EXPECT_EQ(entries[0].act, (Act{act::UnlockTarget{ship(10), 1}}));
    EXPECT_EQ(entries[1].act, Act{act::CeaseFire{act::Ceased::Lasers}});
  }
  {
    UiRig rig{weapons_match()};
    // A lock still being made changes the wording to "Cancel lock", yet the weapon entries are
    // offered already.
    rig.lock(1, 10, 100, 160);
    rig.select(1);
    const auto entries = weapons::lock_entries(rig.ui, ship(10), rig.view);
    EXPECT_EQ(labels(entries), (std::vector<std::string>{"Cancel lock", "Lasers", "Missiles"}));
    EXPECT_EQ(entries[2].act, (Act{act::FireAt{Weapon::Missiles, ship(10)}}));
  }
  {
    UiRig rig{weapons_match()};
    rig.stands(4, std::nullopt, std::nullopt, 1);
    rig.stands(7, std::nullopt, std::nullopt, 1);
    rig.select(1, true);
    const auto entries = weapons::lock_entries(rig.ui, ship(10), rig.view);
    // Each entry has its own count: three ships can take the lock, but only two are counted for
    // each weapon.
    EXPECT_EQ(labels(entries), (std::vector<std::string>{"Lock target ×3", "Lasers ×2", "Missiles ×2"}));
    // The act carries 1 here just as it does for the lone corvette above, so that number is not
    // the count of ships shown in the label.
    EXPECT_EQ(entries[0].act, (Act{act::LockTarget{ship(10), 1}}));
  }
  UiRig rig{weapons_match()};
  EXPECT_TRUE(weapons::lock_entries(rig.ui, ship(10), rig.view).empty()) << "no selected ship";
}

}  // namespace
}  // namespace vey_client::play::ui

namespace vey_client::play::ui {
namespace {

using namespace testing;

// Random scenes of locks, magazines, standings and selections: no weapon or lock call both refuses
// and sends an order.
TEST(LockOrders, NoCallBothRefusesAndSendsInRandomScenes) {
  // The fixed seed repeats the same scenes on each run of a build, so the scene and call numbers
  // in a failure message are enough to find it again.
  std::mt19937 random(102);
  // The mix is deliberate in its effect: own ships, the enemies 10 and 11, the teammate 12, the
  // station 20, and 99, which the view does not hold.
  const std::uint64_t ships[] = {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 20, 99};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(ships) - 1);
  std::uniform_int_distribution<int> coin(0, 1);
  // Both ends are included. The values 0 to 7 have a case of their own and 8 falls to the default,
  // the cease call.
  std::uniform_int_distribution<int> op(0, 8);
  for (int scene = 0; scene < 300; ++scene) {
    UiRig rig{weapons_match()};
    // The eight draws may repeat a pair, aim a ship at itself or give a ship more locks than its
    // class has room for.
    for (int k = 0; k < 8; ++k) {
      const auto made_at = coin(random) ? std::optional<proto::Tick>(200) : std::nullopt;
      rig.lock(ships[pick(random)], ships[pick(random)], 100, made_at);
    }
    for (std::uint64_t id : {1, 4, 5, 6}) {
      // A drawn magazine holds 0 or 3 missiles; otherwise the rig's own magazine stays.
      if (coin(random)) rig.magazine(id, std::uint16_t(coin(random) * 3));
      rig.stands(id, coin(random) ? std::optional<std::uint64_t>(10) : std::nullopt,
                 coin(random) ? std::optional<std::uint64_t>(11) : std::nullopt, id == 1 ? std::nullopt : std::optional<std::uint64_t>(1));
    }
    rig.select(ships[pick(random)], coin(random) == 1);
    // Clearing the ship after select also covers calls made without a selected ship.
    if (coin(random)) rig.ui.selection.ship.reset();
    for (int call = 0; call < 6; ++call) {
      // A refusal stays in the notes after its call. Moving the clock for each call gives each
      // refusal its own time; without this step an old refusal would look like one from the
      // current call.
      rig.now += std::chrono::nanoseconds(1);
      const std::size_t sent_before = rig.link.offered.size();
      const proto::ShipId target = ship(ships[pick(random)]);
      switch (op(random)) {
        case 0: weapons::weapon_key(rig.ui, rig.in(), Weapon::Lasers); break;
        case 1: weapons::weapon_key(rig.ui, rig.in(), Weapon::Missiles); break;
        case 2: weapons::salvo_step(rig.ui, rig.in(), coin(random) == 1); break;
        case 3: weapons::toggle_lock(rig.ui, rig.in(), ship(ships[pick(random)]), target); break;
        case 4: weapons::lock(rig.ui, rig.in(), target, coin(random) == 1); break;
        case 5: weapons::ctrl_lock(rig.ui, rig.in(), Item{item::Ship{target}}); break;
        case 6: weapons::fire(rig.ui, rig.in(), coin(random) ? Weapon::Lasers : Weapon::Missiles, target, group_now(rig)); break;
        case 7: weapons::unlock(rig.ui, rig.in(), target, coin(random) == 1); break;
        default: weapons::cease(rig.ui, rig.in(), act::Ceased::Both); break;
      }
      const bool refused = rig.ui.notices.notes.refusal() && rig.ui.notices.notes.refusal()->at == rig.now;
      const bool sent = rig.link.offered.size() > sent_before;
      // The message reads the refusal without a check. That holds because GoogleTest evaluates it
      // only on failure, and a failure requires that a refusal exists.
      ASSERT_FALSE(refused && sent) << "scene " << scene << ", call " << call << ": " << rig.ui.notices.notes.refusal()->text;
    }
  }
}

}  // namespace
}  // namespace vey_client::play::ui
