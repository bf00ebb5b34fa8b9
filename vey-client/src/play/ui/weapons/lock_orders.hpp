#pragma once
// The lock orders: lock or unlock one target with the selected ship, lock one target with every
// ship of a formation, lock an enemy with a Ctrl+click, and the lock and weapon entries that the
// radial menu offers for an enemy ship.
//
//   weapons::toggle_lock(ui, in, ship, target);     // Unlock when it locks the target, else Lock
//   weapons::lock_group(ui, in, ships, target);     // Lock orders and one toast
//   for (Entry& entry : weapons::lock_entries(ui, target, view)) …
//
// Every refusal names the `Lock` command (12) and sends nothing. Main thread only.
#include <span>
#include <string_view>
#include <vector>

#include "vey-client/src/play/ui/ui.hpp"

namespace vey_client::play::ui::weapons {

using vey_protocol::ShipId;

inline constexpr keys::Command kLockCommand{keys::CommandKind::Lock};

inline constexpr std::string_view kLocksFull = "Locks full ({})";  // the ship's lock capacity
inline constexpr std::string_view kOnlyEnemyLocks = "Only an enemy ship can be locked";
// The target's name, the number of ships that lock it now and "ship" or "ships".
inline constexpr std::string_view kFormationLocking = "Formation locking {}: {} {}";
inline constexpr std::string_view kWithLocksFull = "{}, {} with locks full";
inline constexpr std::string_view kShip = "ship";
inline constexpr std::string_view kShips = "ships";
// The radial entries' labels.
inline constexpr std::string_view kCancelLock = "Cancel lock";
inline constexpr std::string_view kUnlock = "Unlock";
inline constexpr std::string_view kLockTarget = "Lock target";
inline constexpr std::string_view kCease = "Cease {}";  // the weapon's title
inline constexpr std::string_view kTimes = "{} ×{}";    // a label for a group, with its count

// Whether the ship is in the picture and on another team than the viewer's (known).
[[nodiscard]] bool lockable(ShipId ship, const PictureView& view);

// Unlocks the target when the ship holds or makes a lock on it; else locks it, or refuses
// "Locks full (n)" when the ship has no room.
void toggle_lock(Ui& ui, const FrameIn& in, ShipId ship, ShipId target);
// The group (with `whole_group`) or the selected ship locks the target; never unlocks.
void lock(Ui& ui, const FrameIn& in, ShipId target, bool whole_group);
// Every ship without a lock on the target and with room locks it; the toast counts them and the
// ships left out because their locks are full, even when no ship could lock.
void lock_group(Ui& ui, const FrameIn& in, std::span<const ShipId> ships, ShipId target);
// A Ctrl+click: the selected ship alone locks an enemy ship; anything else is refused.
void ctrl_lock(Ui& ui, const FrameIn& in, const Item& item);
// The unlock act: the group (with `whole_group`) or the selected ship unlocks the target, each
// ship that holds or makes a lock on it.
void unlock(Ui& ui, const FrameIn& in, ShipId target, bool whole_group);

// The radial menu's lock entry for the target, then a fire or cease entry per weapon the group
// carries (lasers first); none without a selected ship.
[[nodiscard]] std::vector<Entry> lock_entries(const Ui& ui, ShipId target, const PictureView& view);

}  // namespace vey_client::play::ui::weapons
