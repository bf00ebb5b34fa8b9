#pragma once
// The player's texts of the bound commands and acts (`Ui::command`, `Ui::act`, defined in
// commands.cpp), and the double-press rule of the command keys.
//
//   if (frame::double_press(ui.hover.last_command, command, in.now)) …   // the second of two quick presses
//
// Only `SelectShip` reads the double press: its second quick press also makes the camera follow
// the ship. A third quick press counts as a single press again.
#include <chrono>
#include <optional>
#include <string_view>

#include "vey-client/src/play/ui/ui.hpp"

namespace vey_client::play::ui::frame {

// "{}" is the label of the `NextContact` key, empty when it has none.
inline constexpr std::string_view kSelectEnemyFirst = "Select an enemy first: click it, or {}";
// "{}" is the ship's numbered name.
inline constexpr std::string_view kPathEditUndone = "{}: path edit undone";
// The lead's numbered name, then the selected ship's.
inline constexpr std::string_view kCannotLead = "{} can't lead {}";

// The longest time between two presses of one command that makes them a double press.
inline constexpr std::chrono::nanoseconds kDoublePress{400'000'000};

// Whether `command` pressed at `now` is a double press, and the record updated with it.
[[nodiscard]] bool double_press(std::optional<Ui::LastCommand>& last, keys::Command command, Instant now);

}  // namespace vey_client::play::ui::frame
