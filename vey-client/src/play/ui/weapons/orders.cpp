// The weapon orders: fire, cease fire, the salvo steps and the engagement questions.
#include "vey-client/src/play/ui/weapons/orders.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "vey-client/src/play/ui/shown.hpp"
#include "vey-client/src/play/ui/weapons/locks.hpp"

namespace vey_client::play::ui::weapons {

namespace {

namespace proto = vey_protocol;
using keys::CommandKind;

// The class row of a seen ship, or null.
const proto::ShipClass* orders_class_of(ShipId ship, const PictureView& view) {
  const picture::Contents& contents = view.contents();
  const auto seen = contents.ships.seen(ship, contents.viewer);
  return seen ? contents.classes.find(seen->class_id) : nullptr;
}

// The joint goes in before each name but the first, so one name stands alone and an empty list
// gives empty text.
std::string orders_names(std::span<const ShipId> ships, const PictureView& view) {
  std::string joined;
  for (const ShipId ship : ships) {
    if (!joined.empty()) joined += kNamesJoint;
    joined += ship_name(view, ship);
  }
  return joined;
}

std::string orders_lock_key(const FrameIn& in) {
  // A command without a label gives empty text, so the messages built with it are still shown,
  // without a key name.
  return in.bindings.label(keys::Command{CommandKind::Lock}).value_or("");
}

// Whether a shown order still speaks for the ship: pending, or lost with the link unanswered.
bool orders_unanswered(const OrderStatus& status) {
  return std::holds_alternative<picture::orders::order_status::Pending>(status) ||
         std::holds_alternative<picture::orders::order_status::LinkLost>(status);
}

// An order for the weapon that carries no target is how fire is ceased.
proto::Order orders_off(Weapon weapon, ShipId ship) {
  if (weapon == Weapon::Lasers) return proto::Order{ship, proto::command::Laser{std::nullopt}};
  return proto::Order{ship, proto::command::Missiles{std::nullopt}};
}

// The salvo size chosen for the ship, where 0 stands for the full salvo: `salvo_step` stores 0 on
// reaching it. A ship without an entry has made no choice and reads the same.
std::uint16_t orders_stored_salvo(const Ui& ui, ShipId ship) {
  const auto own = ui.watch.ships.find(ship);
  return own == ui.watch.ships.end() ? 0 : own->second.salvo;
}

// The salvo matters to missiles alone; a laser order leaves it out.
proto::Order orders_fire(Weapon weapon, ShipId ship, ShipId target, std::uint16_t salvo) {
  if (weapon == Weapon::Lasers) return proto::Order{ship, proto::command::Laser{target}};
  return proto::Order{ship, proto::command::Missiles{proto::MissileEngagement{target, proto::NonZeroU16::make(salvo)}}};
}

}  // namespace

std::string_view word(Weapon weapon) { return weapon == Weapon::Lasers ? "lasers" : "missiles"; }
std::string_view title(Weapon weapon) { return weapon == Weapon::Lasers ? "Lasers" : "Missiles"; }
keys::Command command_of(Weapon weapon) {
  return keys::Command{weapon == Weapon::Lasers ? CommandKind::Lasers : CommandKind::Missiles};
}

// Asks the ship's class whether it has the weapon, not whether the ship is able to fire now: an
// empty magazine still counts as armed. A ship whose class can't be found is not armed.
bool armed_of(Weapon weapon, ShipId ship, const PictureView& view) {
  const proto::ShipClass* ship_class = orders_class_of(ship, view);
  if (ship_class == nullptr) return false;
  return weapon == Weapon::Lasers ? ship_class->laser.has_value() : ship_class->launcher.has_value();
}

// Picks out the ships that carry the weapon. An empty result needs no message from the caller:
// either no ships were given, which passes silently, or none of them carries the weapon and the
// refusal has been shown here.
std::vector<ShipId> armed(Ui& ui, const FrameIn& in, Weapon weapon, std::span<const ShipId> ships) {
  std::vector<ShipId> carrying;
  for (const ShipId ship : ships) {
    if (armed_of(weapon, ship, in.view)) carrying.push_back(ship);
  }
  if (!carrying.empty() || ships.empty()) return carrying;
  std::string reason = ships.size() == 1
                           ? fmt::format(fmt::runtime(kHasNo), ship_name(in.view, ships.front()), word(weapon))
                           : fmt::format(fmt::runtime(kNoneInFormationHas), word(weapon));
  ui.notices.notes.refuse(std::move(reason), command_of(weapon), in.now);
  return carrying;
}

std::optional<ShipId> active_target(const Ui& ui, ShipId ship, const PictureView& view) {
  // One walk over the lock table, no list: the oldest of the ship's locks by (since, target), as
  // `locks_of` orders them, and whether the chosen target's lock still stands.
  const auto own = ui.watch.ships.find(ship);
  // Points into the kept entry, so it holds only while `ui.watch.ships` is left unchanged, as it
  // is throughout this function.
  const ActiveTarget* chosen =
      own != ui.watch.ships.end() && own->second.active_target ? &*own->second.active_target : nullptr;
  std::optional<std::pair<decltype(SeenLock::since), ShipId>> oldest;
  bool stands = false;
  for (const auto& [pair, lock] : view.contents().ships.pair_locks()) {
    if (pair.first != ship || !lock.state) continue;
    const std::pair key{lock.since, pair.second};
    // Pairs compare by tick and then by target: of locks begun at (10, target 7), (10, target 3)
    // and (12, target 1), the one on target 3 is the oldest.
    if (!oldest || key < *oldest) oldest = key;
    // The starting tick must match as well as the target. A lock that was lost and begun again has
    // another tick, so the old choice no longer holds and the oldest lock takes over.
    stands = stands || (chosen != nullptr && pair.second == chosen->target && lock.since == chosen->since);
  }
  if (!oldest) return std::nullopt;
  // `stands` can be true only with a chosen target, so the pointer is not null here.
  if (stands) return chosen->target;
  return oldest->second;
}

// The target the weapon is engaged on, as the player should see it: an order still unanswered
// speaks first, and the picture's standing engagement counts when there is none. Without that
// order, a second key press made before the answer arrives would be judged by the old state.
std::optional<ShipId> engaged(const Ui& ui, Weapon weapon, ShipId ship, const PictureView& view) {
  const picture::Contents& contents = view.contents();
  const picture::HeldShip* held = contents.ships.held(ship);
  if (held == nullptr || held->in_picture() == nullptr) return std::nullopt;
  const auto& shown_ships = ui.watch.shown.ships();
  if (const auto found = shown_ships.find(ship); found != shown_ships.end()) {
    const ShownShip& shown = found->second;
    if (weapon == Weapon::Lasers && shown.laser && orders_unanswered(shown.laser->status)) return shown.laser->value;
    if (weapon == Weapon::Missiles && shown.missiles && orders_unanswered(shown.missiles->status)) {
      // An unanswered cease order carries no value. It must end the search here, or the standing
      // engagement below would report the ship as still firing.
      if (!shown.missiles->value) return std::nullopt;
      return shown.missiles->value->target;
    }
  }
  const auto seen = contents.ships.seen(ship, contents.viewer);
  // Standing engagements are read for the viewer's own ships; any other ship counts as not
  // engaged.
  if (!seen || seen->standing == nullptr || seen->owner != contents.viewer) return std::nullopt;
  if (weapon == Weapon::Lasers) return seen->standing->laser;
  if (!seen->standing->missiles) return std::nullopt;
  return seen->standing->missiles->target;
}

// An empty list would count as all engaged, so `weapon_key` and `lock_entries` both leave before
// this when no ship carries the weapon. A ship engaged on nothing or on another target makes the
// answer false.
bool all_engaged(const Ui& ui, Weapon weapon, ShipId target, std::span<const ShipId> ships, const PictureView& view) {
  return std::ranges::all_of(ships, [&](ShipId ship) { return engaged(ui, weapon, ship, view) == target; });
}

// A lock still being made is enough. A magazine that is not known does not hold missiles back; one
// known to hold 0 does.
bool can_fire(ShipId ship, Weapon weapon, ShipId target, const PictureView& view) {
  if (weapon == Weapon::Missiles) {
    const picture::HeldShip* held = view.contents().ships.held(ship);
    if (held != nullptr && held->magazine && held->magazine->magazine.count == 0) return false;
  }
  return lock_on(ship, target, view).has_value();
}

void fire(Ui& ui, const FrameIn& in, Weapon weapon, ShipId target, std::span<const ShipId> ships) {
  const PictureView& view = in.view;
  std::vector<ShipId> ready;
  std::vector<ShipId> unlocked;  // not ready: no lock on the target
  std::vector<ShipId> empty;     // not ready with a lock: out of ammunition
  for (const ShipId ship : ships) {
    if (can_fire(ship, weapon, target, view)) {
      // `can_fire` fails for two reasons, so with a lock present the cause must be the empty
      // magazine. A ship with neither lock nor missiles lands among the unlocked.
      ready.push_back(ship);
    } else if (lock_on(ship, target, view)) {
      empty.push_back(ship);
    } else {
      unlocked.push_back(ship);
    }
  }
  const std::string target_name = ship_name(view, target);
  if (ready.empty()) {
    std::string reason;
    // Lack of a lock is the reason given when it is the cause for all the ships. If even one has a
    // lock but no ammunition, the refusal names the ships that are out and leaves the unlocked
    // ones unmentioned.
    if (empty.empty()) {
      reason = fmt::format(fmt::runtime(kNoLockOn), target_name, orders_lock_key(in));
    } else if (empty.size() == 1) {
      reason = fmt::format(fmt::runtime(kHasNoLeft), ship_name(view, empty.front()), word(weapon));
    } else {
      reason = fmt::format(fmt::runtime(kHaveNoLeft), orders_names(empty, view), word(weapon));
    }
    ui.notices.notes.refuse(std::move(reason), command_of(weapon), in.now);
    return;
  }
  std::optional<std::string> toast;
  // A lone ship fires without a toast. For five ships with three ready, one unlocked and one
  // empty, the toast says 3 of 5, then names the other two under their reasons, and is flagged.
  if (ships.size() >= 2) {
    toast = fmt::format(fmt::runtime(kFiringOn), title(weapon), target_name, ready.size(), ships.size());
    if (!unlocked.empty()) toast = fmt::format(fmt::runtime(kNotLocked), *toast, orders_names(unlocked, view));
    if (!empty.empty()) toast = fmt::format(fmt::runtime(kNoneLeft), *toast, word(weapon), orders_names(empty, view));
  }
  // Each ship fires the salvo size stored for it, so one order to a formation can carry different
  // sizes.
  for (const ShipId ship : ready) ui.send(orders_fire(weapon, ship, target, orders_stored_salvo(ui, ship)), in);
  if (toast) {
    const bool warned = ready.size() != ships.size();
    ui.notices.notes.toast(std::move(*toast), warned ? ToastKind::Flagged : ToastKind::Plain, in.now);
  }
}

// The weapon key works as a toggle for the group: the carrying ships are found first, then the
// target, and then fire either starts or ceases. Each step that finds nothing ends the press, so
// no order goes out before all of them succeed.
void weapon_key(Ui& ui, const FrameIn& in, Weapon weapon) {
  if (!ui.selection.ship) return;
  const ShipId selected = *ui.selection.ship;
  Ui::GroupRoom room;
  std::vector<ShipId> ships;
  ui.group(in.view, room, ships);
  const std::vector<ShipId> carrying = armed(ui, in, weapon, ships);
  if (carrying.empty()) return;
  // The selected ship's active target serves its whole group.
  const std::optional<ShipId> target = active_target(ui, selected, in.view);
  if (!target) {
    // A refusal sends nothing: without a target there is nothing to compare engagements with.
    ui.notices.notes.refuse(fmt::format(fmt::runtime(kNoActiveTarget), orders_lock_key(in)), command_of(weapon), in.now);
    return;
  }
  // With two of three ships on the target, the press goes to `fire` for all three; once all three
  // are engaged, the next press ceases fire.
  if (all_engaged(ui, weapon, *target, carrying, in.view)) {
    for (const ShipId ship : carrying) ui.send(orders_off(weapon, ship), in);
    return;
  }
  fire(ui, in, weapon, *target, carrying);
}

// The largest salvo the ship can launch, worked out by the launcher from the number of launch
// cells in the body of the ship's class. Any missing link on the way from ship to class to body to
// cells gives none, as does a body with no cells.
std::optional<std::uint16_t> full_salvo(ShipId ship, const proto::Launcher& launcher, const PictureView& view) {
  const proto::ShipClass* ship_class = orders_class_of(ship, view);
  if (ship_class == nullptr) return std::nullopt;
  const auto& bodies = view.tables().bodies;
  const auto body = bodies.find(ship_class->asset);
  if (body == bodies.end() || body->second == nullptr || !body->second->launch_cells) return std::nullopt;
  const std::size_t cells = body->second->launch_cells->cells.size();
  if (cells == 0) return std::nullopt;
  // The launcher counts cells in 16 bits; more cells than that fill the same largest salvo.
  return launcher.full_salvo(static_cast<std::uint16_t>(std::min<std::size_t>(cells, 0xFFFF)));
}

// Moves the selected ship's salvo up or down by one cell's worth of missiles, within one cell and
// the full salvo. A step outside that range changes nothing and sends nothing.
void salvo_step(Ui& ui, const FrameIn& in, bool more) {
  if (!ui.selection.ship) return;
  const ShipId ship = *ui.selection.ship;
  const proto::ShipClass* ship_class = orders_class_of(ship, in.view);
  if (ship_class == nullptr || !ship_class->launcher) {
    ui.notices.notes.refuse(fmt::format(fmt::runtime(kHasNo), ship_name(in.view, ship), word(Weapon::Missiles)),
                    command_of(Weapon::Missiles), in.now);
    return;
  }
  const proto::Launcher& launcher = *ship_class->launcher;
  const std::optional<std::uint16_t> full = full_salvo(ship, launcher, in.view);
  if (!full) return;
  const std::uint16_t stored = orders_stored_salvo(ui, ship);
  // The stored 0 must be turned into the real size before any arithmetic, or a step down from the
  // full salvo would look like a step below nothing. The sums use 32 bits so that they cannot wrap
  // before the limits are tested.
  const std::uint32_t current = stored == 0 ? *full : stored;
  const std::uint32_t step = launcher.per_cell;
  std::uint32_t next = 0;
  if (more) {
    if (current + step > std::numeric_limits<std::uint16_t>::max()) return;
    next = current + step;
  } else {
    // The values are unsigned, so a step larger than the current size has to be caught before the
    // subtraction.
    if (step > current) return;
    next = current - step;
  }
  // With 4 missiles a cell and a full salvo of 48, a step down from 4 gives 0 and a step up from
  // 48 gives 52; both are dropped here.
  if (next < step || next > *full) return;
  // The full size is kept as 0: from 44 a step up by 4 reaches 48 and stores 0, while a step down
  // from there stores 44 again.
  const std::uint16_t kept = next == *full ? 0 : static_cast<std::uint16_t>(next);
  // Makes the ship's entry if it has none yet.
  ui.watch.ships[ship].salvo = kept;
  // A running engagement takes the new size at once; the formation's other ships keep theirs.
  if (const auto target = engaged(ui, Weapon::Missiles, ship, in.view)) ui.send(orders_fire(Weapon::Missiles, ship, *target, kept), in);
}

// Ends fire for the group, whatever the targets are. The orders are gathered first, so each
// question about engagements is answered before any order is sent.
void cease(Ui& ui, const FrameIn& in, act::Ceased weapons) {
  std::vector<proto::Order> ceased;
  Ui::GroupRoom room;
  std::vector<ShipId> ships;
  ui.group(in.view, room, ships);
  for (const ShipId ship : ships) {
    // The weapons are ruled out rather than picked: `Lasers` skips the missile test, `Missiles`
    // skips this one, and any other value runs both, which can give one ship two orders. A weapon
    // that is not engaged gets none.
    if (weapons != act::Ceased::Missiles && engaged(ui, Weapon::Lasers, ship, in.view)) {
      ceased.push_back(orders_off(Weapon::Lasers, ship));
    }
    if (weapons != act::Ceased::Lasers && engaged(ui, Weapon::Missiles, ship, in.view)) {
      ceased.push_back(orders_off(Weapon::Missiles, ship));
    }
  }
  for (proto::Order& order : ceased) ui.send(std::move(order), in);
}

}  // namespace vey_client::play::ui::weapons
