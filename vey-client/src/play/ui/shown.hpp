#pragma once
// The in-match UI's record, per ship, of the orders the player sent and what became of them: an
// order stays shown from the moment it is sent until the ship's standing orders reflect it,
// waypoints the ship has passed are hidden from its drawn path, the leg it is flying is kept, and
// refusals and orders lost with the link become toasts. Main thread only.
//
//   shown.sent(ship, command, slot);               // right after Orders::send succeeded
//   for (const OrderToast& toast : shown.update(orders)) notes.toast(toast.words(view));
//   shown.watch(ship, standing_movement);          // the waypoints passed since the last watch
//   auto drawn = shown.kept(ship, movement);       // the path without the passed waypoints
//
// The toasts' words read the ship's class and number from the picture view; any other source that
// offers `seen(ship)` (none when the ship is not shown, else something with `class_id` and
// `number`) and `classes()` (the shown classes) serves too.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "protocol/src/classes.hpp"
#include "protocol/src/orders.hpp"
#include "vey-client/src/play/ui/view.hpp"
#include "vey-client/src/play/ui/orders.hpp"

namespace vey_client::play::ui {

using vey_protocol::RejectReason;
using vey_protocol::ShipId;
using vey_protocol::Waypoint;
using vey_protocol::WaypointId;

// An order's value as sent, the status last read for it and its slot.
template <class T>
struct Shown {
  T value;
  OrderStatus status;
  Slot slot;
};

struct ShownShip {
  std::vector<Shown<std::monostate>> locks;                // lock and unlock orders in flight
  std::vector<Shown<std::vector<WaypointId>>> landing;     // per movement order: its path's ids
  std::vector<Waypoint> path;                              // the ship's path as last watched
  std::vector<WaypointId> passed;                          // hidden from shown paths
  std::optional<Shown<vey_protocol::Movement>> movement;   // the last movement order sent
  std::optional<Shown<std::optional<vey_protocol::Facing>>> facing;
  std::optional<std::pair<vey_protocol::GridPos, Waypoint>> leg;  // set out from, flying to
  std::optional<Shown<std::optional<ShipId>>> laser;
  std::optional<Shown<std::optional<vey_protocol::MissileEngagement>>> missiles;

  // Forgets the movement orders that have settled, but for those lost with the link.
  void land();
};

// What a toast reports.
namespace failure {
struct Refused {
  RejectReason reason;
  friend bool operator==(const Refused&, const Refused&) = default;
};
struct NotApplied {  // the link dropped and a later welcome says the order was never taken
  friend bool operator==(const NotApplied&, const NotApplied&) = default;
};
}  // namespace failure
using Failure = std::variant<failure::Refused, failure::NotApplied>;

inline constexpr std::string_view kAShip = "a ship";

// The player's words for a refusal's reason.
[[nodiscard]] std::string_view words(RejectReason reason) noexcept;
// "{class name} {number}", or "a ship" when the class index is not a shown class.
[[nodiscard]] std::string numbered_name(const vey_protocol::ShownClasses& classes, vey_protocol::ClassId class_id,
                                        std::uint16_t number);
// The same name as an fmt argument, written where it is formatted (a kept text takes it with no
// string of its own): `room.format("{} · {}", NumberedName{classes, id, n}, distance)`.
struct NumberedName {
  const vey_protocol::ShownClasses& classes;
  vey_protocol::ClassId class_id;
  std::uint16_t number;
};
// The ship's name, or "a ship" when the view does not show it.
template <class View>
[[nodiscard]] std::string ship_name(const View& view, ShipId ship) {
  const auto seen = view.seen(ship);
  if (!seen) return std::string(kAShip);
  return numbered_name(view.classes(), seen->class_id, seen->number);
}
[[nodiscard]] std::string ship_name(const ui::PictureView& view, ShipId ship);
[[nodiscard]] std::string toast_text(std::string_view name, const Failure& failure);

// The picture's ships and shown classes, as the names read them.
struct PictureNames {
  const picture::Contents& contents;
  [[nodiscard]] std::optional<picture::SeenShip> seen(ShipId ship) const {
    return contents.ships.seen(ship, contents.viewer);
  }
  [[nodiscard]] const vey_protocol::ShownClasses& classes() const { return contents.classes; }
};

struct OrderToast {
  ShipId ship;
  Failure failure;

  [[nodiscard]] std::string words(const ui::PictureView& view) const {
    return toast_text(ui::ship_name(view, ship), failure);
  }
  template <class View>
  [[nodiscard]] std::string words(const View& view) const {
    return toast_text(ui::ship_name(view, ship), failure);
  }
  friend bool operator==(const OrderToast&, const OrderToast&) = default;
};

// A waypoint of a drawn path.
struct PathPoint {
  vey_protocol::GridPos at;
  WaypointId id;
  std::optional<vey_protocol::Facing> facing;  // the waypoint's heading, which its label shows
  friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

class ShownOrders {
 public:
  [[nodiscard]] ShownShip& ship(ShipId ship) { return ships_[ship]; }
  void sent(ShipId ship, const vey_protocol::Command& command, Slot slot);
  // Reads every shown order's status; the toasts of this frame, ship by ship in id order.
  [[nodiscard]] std::vector<OrderToast> update(const Orders& orders);
  // `movement` is the ship's standing movement in the picture (none: it has none).
  [[nodiscard]] std::vector<Waypoint> watch(ShipId ship, const vey_protocol::Movement* movement);
  // The movement's path waypoints that the ship has not passed, in path order.
  [[nodiscard]] std::vector<Waypoint> kept(ShipId ship, const vey_protocol::Movement& movement) const;
  // The waypoints, in order, without those the ship has passed.
  [[nodiscard]] std::vector<Waypoint> kept(ShipId ship, std::vector<Waypoint> waypoints) const;
  // Their points in place of `points`, whose room is kept.
  void kept_points(ShipId ship, const vey_protocol::Movement& movement, std::vector<PathPoint>& points) const;
  // How many points `kept_points` gives, counted without a list.
  [[nodiscard]] std::size_t kept_count(ShipId ship, const vey_protocol::Movement& movement) const;
  // The UI gives the id to a new waypoint: it is no longer a passed one.
  void reused(ShipId ship, WaypointId id);
  // The movement order on its way (still Pending), which the UI edits in place of the standing one.
  [[nodiscard]] const vey_protocol::Movement* editing(ShipId ship) const;
  // The same read from the ship's entry, for a caller walking `ships()`.
  [[nodiscard]] static const vey_protocol::Movement* editing(const ShownShip& shown);
  // The facing of the facing order on its way, when it sets one.
  [[nodiscard]] const vey_protocol::Facing* editing_facing(ShipId ship) const;
  void keep_ships(const std::function<bool(ShipId)>& keep);

  [[nodiscard]] const std::map<ShipId, ShownShip>& ships() const { return ships_; }

 private:
  std::map<ShipId, ShownShip> ships_;
};

}  // namespace vey_client::play::ui

template <>
struct fmt::formatter<vey_client::play::ui::NumberedName> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(const vey_client::play::ui::NumberedName& name, Context& context) const {
    const vey_protocol::ShipClass* ship_class = name.classes.find(name.class_id);
    if (ship_class == nullptr) return fmt::formatter<std::string_view>::format(vey_client::play::ui::kAShip, context);
    return fmt::format_to(context.out(), FMT_COMPILE("{} {}"), ship_class->name.text(), name.number);
  }
};
