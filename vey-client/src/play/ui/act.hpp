#pragma once
// One action of the in-match UI: what a radial-menu entry, a button of the selected-item panel or
// a clicked panel row carries, performed by `Ui::act` (defined in `play/ui/frame/commands.cpp`).
//
//   const Act focus = act::FollowItem{Item{item::Ship{ship}}};
//   ui.act(focus, in, projection);
//
// Tags 6, 7 and 8 are the item commands' acts (`pick_modes::on_item`).
#include <cstdint>
#include <variant>

#include "protocol/src/orders.hpp"
#include "vey-client/src/play/ui/item.hpp"
#include "vey-client/src/play/ui/keys/command.hpp"
#include "vey-client/src/play/ui/pick_modes.hpp"

namespace vey_client::play::ui {

enum class Weapon : std::uint8_t { Lasers, Missiles };

namespace act {
struct RunCommand {  // 0: the command carries its index (the `SelectShip` number, else 0)
  keys::Command command;
  friend bool operator==(const RunCommand&, const RunCommand&) = default;
};
struct SelectOwn {  // 1
  vey_protocol::ShipId ship;
  friend bool operator==(const SelectOwn&, const SelectOwn&) = default;
};
struct SelectItem {  // 2
  Item item;
  friend bool operator==(const SelectItem&, const SelectItem&) = default;
};
struct SelectWaypoint {  // 3
  vey_protocol::ShipId ship;
  std::uint8_t waypoint;
  friend bool operator==(const SelectWaypoint&, const SelectWaypoint&) = default;
};
struct DeleteWaypoint {  // 4
  vey_protocol::ShipId ship;
  std::uint8_t waypoint;
  friend bool operator==(const DeleteWaypoint&, const DeleteWaypoint&) = default;
};
struct Lead {  // 5: the selected ship is to join `lead`'s formation
  vey_protocol::ShipId lead;
  friend bool operator==(const Lead&, const Lead&) = default;
};
// 6 `ApproachShip`, 7 `OrbitItem`, 8 `FaceAim`: in pick_modes.hpp.
struct FollowItem {  // 9: the camera follows the item
  Item item;
  friend bool operator==(const FollowItem&, const FollowItem&) = default;
};
struct LockTarget {  // 10
  vey_protocol::ShipId target;
  std::uint8_t flag = 0;  // 1: the selection's group locks with it
  friend bool operator==(const LockTarget&, const LockTarget&) = default;
};
struct UnlockTarget {  // 11
  vey_protocol::ShipId target;
  std::uint8_t group = 0;  // 1: the selection's group, else the selected ship alone
  friend bool operator==(const UnlockTarget&, const UnlockTarget&) = default;
};
struct FireAt {  // 12
  Weapon weapon;
  vey_protocol::ShipId target;
  friend bool operator==(const FireAt&, const FireAt&) = default;
};
// The weapons a cease fire stops: lasers 0, missiles 1, both 2.
enum class Ceased : std::uint8_t { Lasers = 0, Missiles = 1, Both = 2 };
struct CeaseFire {  // 13
  Ceased weapons;
  friend bool operator==(const CeaseFire&, const CeaseFire&) = default;
};
struct MakeActive {  // 14: a locked target becomes the active target
  vey_protocol::ShipId target;
  friend bool operator==(const MakeActive&, const MakeActive&) = default;
};
}  // namespace act

// The alternative's index is the act's tag.
using Act = std::variant<act::RunCommand, act::SelectOwn, act::SelectItem, act::SelectWaypoint, act::DeleteWaypoint,
                         act::Lead, act::ApproachShip, act::OrbitItem, act::FaceAim, act::FollowItem, act::LockTarget,
                         act::UnlockTarget, act::FireAt, act::CeaseFire, act::MakeActive>;
static_assert(std::variant_size_v<Act> == 15);

}  // namespace vey_client::play::ui
