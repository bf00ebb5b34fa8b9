/*
 * Tracks each ship's sent orders from dispatch to outcome and works out which path waypoints the
 * ship has flown past. `sent` opens a Pending record in the ship's entry, `update` re-reads the
 * statuses and turns newly failed orders into toasts, and `watch` compares the standing path with
 * the one it saw last. `update` should run before `watch`, which judges movement orders by the
 * statuses `update` stored. The passed ids that `watch` gathers are what the `kept` functions
 * filter by, until `reused` or `keep_ships` drops them. All of it hangs on one map entry per ship,
 * which the const reads look up but don't create.
 */
#include "vey-client/src/play/ui/shown.hpp"

#include <algorithm>

#include <fmt/compile.h>
#include <fmt/format.h>

namespace vey_client::play::ui {
namespace {

using picture::orders::order_status::Applied;
using picture::orders::order_status::LinkLost;
using picture::orders::order_status::NotTaken;
using picture::orders::order_status::Pending;
using picture::orders::order_status::Refused;

// True when the status holds one of the listed alternatives: `is<Pending, LinkLost>` is false for
// an Applied status.
template <class... S>
bool is(const OrderStatus& status) {
  return (std::holds_alternative<S>(status) || ...);
}

// Takes the slot's current status; a failure when it newly became a refusal (a new reason or
// tick counts as new) or the link's loss was settled as never taken.
template <class T>
std::optional<Failure> follow(Shown<T>& shown, const Orders& orders) {
  const OrderStatus& now = orders.status(shown.slot);
  // Only a change gets past here, so a refusal that stays in the record toasts once and not every
  // frame. Records start as Pending, so an order already refused at its first read still counts as
  // changed.
  if (now == shown.status) return std::nullopt;
  shown.status = now;
  if (const auto* refused = std::get_if<Refused>(&now)) return failure::Refused{refused->reason};
  if (std::holds_alternative<NotTaken>(now)) return failure::NotApplied{};
  return std::nullopt;
}

// Any movement but a path gives an empty list; `sent` still records such an order in `landing`.
std::vector<WaypointId> path_ids(const vey_protocol::Movement& movement) {
  std::vector<WaypointId> ids;
  if (const auto* path = std::get_if<vey_protocol::movement::Path>(&movement)) {
    for (const Waypoint& waypoint : path->path.waypoints()) ids.push_back(waypoint.id);
  }
  return ids;
}

// A null movement and one that isn't a path both read as an empty path, so callers need no case of
// their own for either.
std::vector<Waypoint> waypoints_of(const vey_protocol::Movement* movement) {
  if (movement == nullptr) return {};
  if (const auto* path = std::get_if<vey_protocol::movement::Path>(movement)) return path->path.waypoints();
  return {};
}

template <class Range>
bool holds(const Range& ids, WaypointId id) {
  return std::ranges::find(ids, id) != std::ranges::end(ids);
}

}  // namespace

// The views point at string literals, so they stay valid for good. The switch has no default,
// which lets a compiler that checks enum switches name a reason left out; a value outside the list
// falls through to "refused".
std::string_view words(RejectReason reason) noexcept {
  switch (reason) {
    case RejectReason::NotYourShip: return "not your ship";
    case RejectReason::ShipGone: return "the ship is gone";
    case RejectReason::NotRunning: return "the match isn't running";
    case RejectReason::TargetNotSeen: return "target out of sight";
    case RejectReason::LocksFull: return "locks full";
    case RejectReason::NoSuchWeapon: return "no such weapon";
    case RejectReason::MagazineEmpty: return "no missiles left";
    case RejectReason::NotLocked: return "no lock on the target";
    case RejectReason::NotAnEnemy: return "not an enemy";
    case RejectReason::LeaderNotYours: return "the leader isn't one of your ships";
    case RejectReason::FormationLoop: return "the leader follows this ship";
    case RejectReason::Itself: return "a ship can't do that to itself";
  }
  return "refused";
}

// A class named "Kite" with number 3 gives "Kite 3". The `fmt::formatter` for `NumberedName` must
// keep the same pattern and fallback, or the two ways of writing a name drift apart.
std::string numbered_name(const vey_protocol::ShownClasses& classes, vey_protocol::ClassId class_id,
                          std::uint16_t number) {
  // As `NumberedName` formats itself, with the pattern parsed once: names are written every frame.
  const vey_protocol::ShipClass* ship_class = classes.find(class_id);
  if (ship_class == nullptr) return std::string(kAShip);
  return fmt::format(FMT_COMPILE("{} {}"), ship_class->name.text(), number);
}

std::string ship_name(const ui::PictureView& view, ShipId ship) {
  // Wrapping the contents in `PictureNames` selects the `ship_name` template; passing the view
  // itself would call this overload again without end.
  return ship_name(PictureNames{view.contents()}, ship);
}

std::string toast_text(std::string_view name, const Failure& failure) {
  if (const auto* refused = std::get_if<failure::Refused>(&failure)) {
    return fmt::format("{}: order refused: {}", name, words(refused->reason));
  }
  // `NotApplied` is the only other alternative of `Failure`; a third kind would need its own
  // branch here or it would be worded as a dropped link.
  return fmt::format("{}: order not applied, the link dropped", name);
}

// LinkLost entries stay with the Pending ones because their outcome is still open: a later status
// can settle them.
void ShownShip::land() {
  std::erase_if(landing, [](const auto& entry) { return !is<Pending, LinkLost>(entry.status); });
}

// Makes the ship's entry when it has none. A new order replaces the record of the last one of its
// kind, so an older order still unanswered no longer toasts; movements and locks also go into
// lists, where several can be in flight.
void ShownOrders::sent(ShipId ship, const vey_protocol::Command& command, Slot slot) {
  ShownShip& shown = ships_[ship];
  const OrderStatus pending = Pending{};
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, vey_protocol::command::Movement>) {
          shown.movement = Shown<vey_protocol::Movement>{c.movement, pending, slot};
          // Appended rather than replaced: with two movement orders on their way, `watch` needs
          // the ids of both, while `movement` shows just the newer.
          shown.landing.push_back(Shown<std::vector<WaypointId>>{path_ids(c.movement), pending, slot});
        } else if constexpr (std::is_same_v<C, vey_protocol::command::Facing>) {
          // The outer optional says whether an order was sent, the inner one whether it sets a
          // facing or clears it. Laser and missiles work the same way.
          shown.facing = Shown<std::optional<vey_protocol::Facing>>{c.facing, pending, slot};
        } else if constexpr (std::is_same_v<C, vey_protocol::command::Laser>) {
          shown.laser = Shown<std::optional<ShipId>>{c.target, pending, slot};
        } else if constexpr (std::is_same_v<C, vey_protocol::command::Missiles>) {
          shown.missiles = Shown<std::optional<vey_protocol::MissileEngagement>>{c.engagement, pending, slot};
        } else {
          // Every command kind not named above ends up here as a lock order, so a new kind needs
          // its own branch. No value is kept, as only the outcome is followed.
          shown.locks.push_back(Shown<std::monostate>{{}, pending, slot});
        }
      },
      command);
}

std::vector<OrderToast> ShownOrders::update(const Orders& orders) {
  std::vector<OrderToast> toasts;
  for (auto& [ship, shown] : ships_) {
    const auto toast = [&](const std::optional<Failure>& failure) {
      if (failure) toasts.push_back(OrderToast{ship, *failure});
    };
    // The settled records of these four stay in place after their toast, until the next order of
    // the kind overwrites them.
    if (shown.movement) toast(follow(*shown.movement, orders));
    if (shown.facing) toast(follow(*shown.facing, orders));
    if (shown.laser) toast(follow(*shown.laser, orders));
    if (shown.missiles) toast(follow(*shown.missiles, orders));
    for (auto& lock : shown.locks) toast(follow(lock, orders));
    // Must follow the toasts above: a refused lock leaves the list here, and its failure would be
    // lost if it went first.
    std::erase_if(shown.locks, [](const auto& lock) { return !is<Pending, LinkLost>(lock.status); });
    // Refreshed without a toast, since the newest of these is the same order as `shown.movement`.
    // Settled entries stay until `watch` has seen them.
    for (auto& entry : shown.landing) entry.status = orders.status(entry.slot);
  }
  return toasts;
}

// Works on the difference between the stored path and the standing one, then stores the new one,
// so a change is seen by one call only. An unchanged path returns early and leaves the leg as it
// was.
std::vector<Waypoint> ShownOrders::watch(ShipId ship, const vey_protocol::Movement* movement) {
  ShownShip& shown = ships_[ship];
  // An unchanged path, the common case, is compared in place.
  static const std::vector<Waypoint> kNoPath;
  const auto* held = movement != nullptr ? std::get_if<vey_protocol::movement::Path>(movement) : nullptr;
  if ((held != nullptr ? held->path.waypoints() : kNoPath) == shown.path) {
    shown.land();
    return {};
  }
  std::vector<Waypoint> path = waypoints_of(movement);

  const auto landing = [&](WaypointId id) {
    return std::ranges::any_of(shown.landing, [id](const auto& entry) {
      return is<Pending, Applied, LinkLost>(entry.status) && holds(entry.value, id);
    });
  };
  const auto in_new = [&](WaypointId id) {
    return std::ranges::any_of(path, [id](const Waypoint& w) { return w.id == id; });
  };
  std::vector<Waypoint> passed;
  for (const Waypoint& waypoint : shown.path) {
    if (!in_new(waypoint.id) && !landing(waypoint.id)) passed.push_back(waypoint);
  }
  for (const Waypoint& waypoint : passed) {
    // The list gathers over many calls, so an id is added only once; it goes on hiding the
    // waypoint in any later movement that still carries it.
    if (!holds(shown.passed, waypoint.id)) shown.passed.push_back(waypoint.id);
  }

  // The leg: the ship flies from the passed waypoint just before the new first one.
  bool set_out = false;
  if (!path.empty()) {
    const auto at = std::ranges::find_if(shown.path, [&](const Waypoint& w) { return w.id == path.front().id; });
    // A first waypoint that is new to the stored path, or was already first in it, has no
    // predecessor; the second test also keeps `std::prev` in range.
    if (at != shown.path.end() && at != shown.path.begin()) {
      const Waypoint& before = *std::prev(at);
      if (std::ranges::any_of(passed, [&](const Waypoint& w) { return w.id == before.id; })) {
        // With a stored path of A, B, C and a standing path of B, C, where A counts as passed, the
        // leg runs from A's position to B.
        shown.leg = std::pair(before.at.grid(), path.front());
        set_out = true;
      }
    }
  }
  if (!set_out) {
    // With no new leg, the old one lasts only while `keeps_leg` accepts its end against the path's
    // present first waypoint, or against none when the path is empty.
    const std::optional<Waypoint> first = path.empty() ? std::nullopt : std::optional(path.front());
    const std::optional<Waypoint> flying = shown.leg ? std::optional(shown.leg->second) : std::nullopt;
    if (!vey_protocol::keeps_leg(flying, first)) shown.leg.reset();
  }

  shown.path = std::move(path);
  // Comes after the comparison, which still counts Applied entries; `land` removes those.
  shown.land();
  return passed;
}

std::vector<Waypoint> ShownOrders::kept(ShipId ship, const vey_protocol::Movement& movement) const {
  return kept(ship, waypoints_of(&movement));
}

// Filters the caller's own copy and keeps its order. A ship with no entry has passed nothing, so
// the list comes back whole.
std::vector<Waypoint> ShownOrders::kept(ShipId ship, std::vector<Waypoint> kept) const {
  const auto found = ships_.find(ship);
  if (found == ships_.end()) return kept;
  std::erase_if(kept, [&](const Waypoint& w) { return holds(found->second.passed, w.id); });
  return kept;
}

void ShownOrders::kept_points(ShipId ship, const vey_protocol::Movement& movement, std::vector<PathPoint>& points) const {
  // Straight from the order's waypoints: the frame asks for every drawn path every frame.
  points.clear();
  const auto* path = std::get_if<vey_protocol::movement::Path>(&movement);
  // The list has been cleared by now, so a movement without a path leaves it empty rather than
  // holding the last ship's points.
  if (path == nullptr) return;
  const auto found = ships_.find(ship);
  // Null stands for a ship with no entry, for which no waypoint is hidden.
  const std::vector<WaypointId>* passed = found != ships_.end() ? &found->second.passed : nullptr;
  points.reserve(path->path.waypoints().size());
  for (const Waypoint& waypoint : path->path.waypoints()) {
    if (passed == nullptr || !holds(*passed, waypoint.id)) {
      points.push_back(PathPoint{waypoint.at.grid(), waypoint.id, waypoint.facing});
    }
  }
}

// Uses the same test as `kept_points`; change both together, or the count will no longer match the
// list.
std::size_t ShownOrders::kept_count(ShipId ship, const vey_protocol::Movement& movement) const {
  const auto* path = std::get_if<vey_protocol::movement::Path>(&movement);
  if (path == nullptr) return 0;
  const auto found = ships_.find(ship);
  const std::vector<WaypointId>* passed = found != ships_.end() ? &found->second.passed : nullptr;
  return static_cast<std::size_t>(std::ranges::count_if(path->path.waypoints(), [&](const Waypoint& waypoint) {
    return passed == nullptr || !holds(*passed, waypoint.id);
  }));
}

// Without this, a new waypoint given a passed id would be hidden from the drawn path from the
// start.
void ShownOrders::reused(ShipId ship, WaypointId id) {
  const auto found = ships_.find(ship);
  if (found != ships_.end()) std::erase(found->second.passed, id);
}

const vey_protocol::Movement* ShownOrders::editing(ShipId ship) const {
  const auto found = ships_.find(ship);
  return found == ships_.end() ? nullptr : editing(found->second);
}

// LinkLost doesn't count as on its way here. The pointer leads into the ship's entry, so don't
// hold it across `sent`, which overwrites the value, or `keep_ships`, which may erase it.
const vey_protocol::Movement* ShownOrders::editing(const ShownShip& shown) {
  if (!shown.movement || !std::holds_alternative<Pending>(shown.movement->status)) return nullptr;
  return &shown.movement->value;
}

const vey_protocol::Facing* ShownOrders::editing_facing(ShipId ship) const {
  const auto found = ships_.find(ship);
  if (found == ships_.end() || !found->second.facing) return nullptr;
  if (!std::holds_alternative<Pending>(found->second.facing->status)) return nullptr;
  const auto& facing = found->second.facing->value;
  // Null also for a pending order that clears the facing, so a caller can't tell that from no
  // order at all.
  return facing ? &*facing : nullptr;
}

// The whole entry goes, passed ids and leg included; a ship that returns later starts from an
// empty record.
void ShownOrders::keep_ships(const std::function<bool(ShipId)>& keep) {
  std::erase_if(ships_, [&](const auto& entry) { return !keep(entry.first); });
}

}  // namespace vey_client::play::ui
