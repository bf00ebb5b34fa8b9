#pragma once
// The weapon orders: the Lasers and Missiles keys fire on the selected ship's active target (or
// cease fire when every armed ship is already on it), the salvo keys step the missile salvo, and the
// panels ask which target a ship's weapon is engaged on and which lock is its active target.
//
//   weapons::weapon_key(ui, in, Weapon::Missiles);     // fire, cease fire or refuse
//   if (const auto target = weapons::engaged(ui, Weapon::Lasers, ship, in.view)) …
//   weapons::salvo_step(ui, in, true);                   // SalvoMore
//
// Orders leave through `Ui::send`, one a ship, before any toast that reports them. A refusal goes
// to `Notes::refuse` with the weapon's command and sends nothing. Main thread only.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vey-client/src/play/ui/ui.hpp"

namespace vey_client::play::ui::weapons {

using vey_protocol::ShipId;

// The weapons' words: "lasers" and "missiles" in sentences, "Lasers" and "Missiles" as titles.
[[nodiscard]] std::string_view word(Weapon weapon);
[[nodiscard]] std::string_view title(Weapon weapon);
// The command that fires the weapon, which its refusals name: `Lasers` (19) or `Missiles` (20).
[[nodiscard]] keys::Command command_of(Weapon weapon);

// The refusals and the toast; "{}" stand for ship names, weapon words, counts and key labels.
inline constexpr std::string_view kHasNo = "{} has no {}";                         // ship, word
inline constexpr std::string_view kNoneInFormationHas = "No ship in the formation has {}";
inline constexpr std::string_view kNoActiveTarget = "No active target: select an enemy and lock it ({})";
inline constexpr std::string_view kNoLockOn = "No lock on {}: lock it first ({})";  // target, Lock key
inline constexpr std::string_view kHasNoLeft = "{} has no {} left";
inline constexpr std::string_view kHaveNoLeft = "{} have no {} left";
inline constexpr std::string_view kFiringOn = "{} on {}: {} of {}";                // title, target, ready, asked
inline constexpr std::string_view kNotLocked = "{}, not locked: {}";
inline constexpr std::string_view kNoneLeft = "{}, no {} left: {}";
inline constexpr std::string_view kNamesJoint = ", ";

// Whether the ship is seen and its class (within the match's list) carries the weapon.
[[nodiscard]] bool armed_of(Weapon weapon, ShipId ship, const PictureView& view);
// The ships that carry the weapon, in order. Empty after a refusal: "{} has no {}" for one ship
// asked, "No ship in the formation has {}" for several; an empty list is refused nothing.
[[nodiscard]] std::vector<ShipId> armed(Ui& ui, const FrameIn& in, Weapon weapon, std::span<const ShipId> ships);

// The target of the ship's active target: the stored choice while its lock (same target, same
// start tick) still stands, else the oldest of the ship's locks; none without locks.
[[nodiscard]] std::optional<ShipId> active_target(const Ui& ui, ShipId ship, const PictureView& view);

// The ship the weapon is engaged on: its shown order while pending or lost with the link (none for
// a weapon-off order), else the standing of one of the viewer's ships; none for a ship the table
// lacks or holds out of the picture.
[[nodiscard]] std::optional<ShipId> engaged(const Ui& ui, Weapon weapon, ShipId ship, const PictureView& view);
// True when every ship is engaged on the target with the weapon (true for none).
[[nodiscard]] bool all_engaged(const Ui& ui, Weapon weapon, ShipId target, std::span<const ShipId> ships,
                               const PictureView& view);

// Whether the ship can fire the weapon on the target now: it holds or makes a lock on it and, for
// missiles, its magazine is not known to be empty.
[[nodiscard]] bool can_fire(ShipId ship, Weapon weapon, ShipId target, const PictureView& view);
// Fires the weapon of the ready ships on the target; refuses when none is ready. With two or more
// ships asked, a toast counts the ready ones and names the others, flagged when any is not ready.
void fire(Ui& ui, const FrameIn& in, Weapon weapon, ShipId target, std::span<const ShipId> ships);
// The Lasers or Missiles key.
void weapon_key(Ui& ui, const FrameIn& in, Weapon weapon);

// The missiles of the ship's full salvo: its body's launch cells (counted up to 65535) times the
// launcher's missiles per cell, at most the salvo size; none while the ship is not seen, its class
// is unknown or its body is not loaded or has no launch cells.
[[nodiscard]] std::optional<std::uint16_t> full_salvo(ShipId ship, const vey_protocol::Launcher& launcher,
                                                      const PictureView& view);
// SalvoLess (`more` false) or SalvoMore: steps the selected ship's salvo by one cell's missiles
// within [one cell, full] and, while its missiles are engaged, sends it the new size at once.
void salvo_step(Ui& ui, const FrameIn& in, bool more);

// The ships of the selection's group engaged with the weapons the act names: weapon-off orders.
void cease(Ui& ui, const FrameIn& in, act::Ceased weapons);

}  // namespace vey_client::play::ui::weapons
