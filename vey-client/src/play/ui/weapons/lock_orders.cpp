// The lock orders and the radial menu's lock and weapon entries.
#include "vey-client/src/play/ui/weapons/lock_orders.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "vey-client/src/play/ui/shown.hpp"
#include "vey-client/src/play/ui/weapons/locks.hpp"
#include "vey-client/src/play/ui/weapons/orders.hpp"

namespace vey_client::play::ui::weapons {

namespace {

namespace proto = vey_protocol;

// The ships that a lock or unlock act is meant for. With neither a group nor a selected ship the
// list is empty, and `lock` and `unlock` then do nothing and show no message.
std::vector<ShipId> lock_orders_asked(const Ui& ui, const PictureView& view, bool whole_group) {
  std::vector<ShipId> ships;
  if (whole_group) {
    Ui::GroupRoom room;
    ui.group(view, room, ships);
  } else if (ui.selection.ship) {
    ships.push_back(*ui.selection.ship);
  }
  return ships;
}

}  // namespace

// An unseen ship or a viewer without a team gives false, and both are tested before either value
// is read.
bool lockable(ShipId ship, const PictureView& view) {
  const picture::Contents& contents = view.contents();
  const auto seen = contents.ships.seen(ship, contents.viewer);
  const auto team = view.team();
  return seen && team && seen->team != *team;
}

void toggle_lock(Ui& ui, const FrameIn& in, ShipId ship, ShipId target) {
  // This test comes before the one for room, so a ship whose locks are full can still drop one of
  // them. A lock still being made counts too, so the same act cancels it.
  if (lock_on(ship, target, in.view)) {
    ui.send(proto::Order{ship, proto::command::Unlock{target}}, in);
    return;
  }
  if (const LocksFull room = locks_full(ship, in.view); room.full) {
    ui.notices.notes.refuse(fmt::format(fmt::runtime(kLocksFull), room.capacity), kLockCommand, in.now);
    return;
  }
  ui.send(proto::Order{ship, proto::command::Lock{target}}, in);
}

void lock(Ui& ui, const FrameIn& in, ShipId target, bool whole_group) {
  const std::vector<ShipId> ships = lock_orders_asked(ui, in.view, whole_group);
  if (ships.size() == 1) {
    // `toggle_lock` would unlock a target that is already locked; this test keeps a repeated lock
    // act from undoing the first.
    if (!lock_on(ships.front(), target, in.view)) toggle_lock(ui, in, ships.front(), target);
  } else if (ships.size() > 1) {
    lock_group(ui, in, ships, target);
  }
}

void lock_group(Ui& ui, const FrameIn& in, std::span<const ShipId> ships, ShipId target) {
  std::vector<ShipId> free;
  std::size_t full = 0;
  for (const ShipId ship : ships) {
    // With four ships, one already locking the target, one full and two free, the toast counts 2
    // ships locking and 1 with locks full, and the first ship is not mentioned.
    if (lock_on(ship, target, in.view)) continue;  // already on it: in neither count
    if (locks_full(ship, in.view).full) {
      ++full;
    } else {
      free.push_back(ship);
    }
  }
  std::string text = fmt::format(fmt::runtime(kFormationLocking), ship_name(in.view, target), free.size(),
                                 free.size() == 1 ? kShip : kShips);
  if (full > 0) text = fmt::format(fmt::runtime(kWithLocksFull), text, full);
  for (const ShipId ship : free) ui.send(proto::Order{ship, proto::command::Lock{target}}, in);
  ui.notices.notes.toast(std::move(text), ToastKind::Plain, in.now);
}

void ctrl_lock(Ui& ui, const FrameIn& in, const Item& item) {
  // Without a selected ship the click is dropped silently; the refusal below is for a selected
  // ship with a wrong item under the click.
  if (!ui.selection.ship) return;
  const auto* ship = std::get_if<item::Ship>(&item.is);
  if (ship == nullptr || !lockable(ship->ship, in.view)) {
    ui.notices.notes.refuse(std::string(kOnlyEnemyLocks), kLockCommand, in.now);
    return;
  }
  lock(ui, in, ship->ship, false);
}

void unlock(Ui& ui, const FrameIn& in, ShipId target, bool whole_group) {
  for (const ShipId ship : lock_orders_asked(ui, in.view, whole_group)) {
    // A ship without a lock on the target gets no order, so a mixed group sends just the unlocks
    // that have something to end.
    if (lock_on(ship, target, in.view)) ui.send(proto::Order{ship, proto::command::Unlock{target}}, in);
  }
}

std::vector<Entry> lock_entries(const Ui& ui, ShipId target, const PictureView& view) {
  Ui::GroupRoom room;
  std::vector<ShipId> ships;
  ui.group(view, room, ships);
  if (ships.empty()) return {};
  std::vector<Entry> entries;
  const act::LockTarget lock_act{target, 1};
  // A group is offered the lock even when each of its ships has one already, since `lock_group`
  // passes over those. The choice between locking and unlocking is made for a lone ship.
  if (ships.size() > 1) {
    entries.push_back({fmt::format(fmt::runtime(kTimes), kLockTarget, ships.size()), lock_act});
  } else if (const auto state = lock_on(ships.front(), target, view)) {
    // Both labels lead to the same act: a made lock reads as an unlock, one still being made as a
    // cancel.
    entries.push_back({std::string(made(*state) ? kUnlock : kCancelLock), act::UnlockTarget{target, 1}});
  } else {
    entries.push_back({std::string(kLockTarget), lock_act});
  }
  for (const Weapon weapon : {Weapon::Lasers, Weapon::Missiles}) {
    std::vector<ShipId> carrying;
    for (const ShipId ship : ships) {
      if (armed_of(weapon, ship, view)) carrying.push_back(ship);
    }
    if (carrying.empty()) continue;
    Entry entry;
    // Cease is offered once every carrying ship engages this target. If one of three does not, the
    // entry is still to fire, which brings the last one in.
    if (all_engaged(ui, weapon, target, carrying, view)) {
      entry = {fmt::format(fmt::runtime(kCease), title(weapon)),
               act::CeaseFire{weapon == Weapon::Lasers ? act::Ceased::Lasers : act::Ceased::Missiles}};
    } else {
      entry = {std::string(title(weapon)), act::FireAt{weapon, target}};
    }
    // The count is of the ships that carry the weapon, not of the group: five ships with three
    // launchers among them read "×3".
    if (ships.size() > 1) entry.label = fmt::format(fmt::runtime(kTimes), entry.label, carrying.size());
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace vey_client::play::ui::weapons
