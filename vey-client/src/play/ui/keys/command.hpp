// The in-match commands a key can trigger, in their fixed order, with the context in which each
// one's chord applies.
//
//   Command lock{CommandKind::Lock};
//   Command fourth = Command::select_ship(4);
//   text(fourth)                      // "SelectShip(4)", the form a saved rebind names
//   command_named("Lock")             // lock; nothing for "lock", "SelectShip(11)"
//   context(Command{CommandKind::RollLeft})   // 1
//
// These are the player's bindable commands, not the orders sent to the server
// (`vey_protocol::Command`). Only `SelectShip` carries a number, the ship's place 1 to 10 in the
// fleet; the full set (`kFullSet`) holds every other kind once and `SelectShip` 1 to 10.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vey_client::play::ui::keys {

enum class CommandKind : std::uint8_t {
  Move,
  Extend,
  Stop,
  Approach,
  Orbit,
  Formation,
  Facing,
  ClearFacing,
  FocusShip,
  FocusItem,
  NextContact,
  PrevContact,
  Lock,
  NextTarget,
  Undo,
  Delete,
  RollLeft,
  RollRight,
  Reverse,
  Lasers,
  Missiles,
  SalvoLess,
  SalvoMore,
  SelectShip,
  Cancel,
  Controls,
};

inline constexpr std::array<std::string_view, 26> kCommandKindNames{
    "Move",      "Extend",     "Stop",       "Approach", "Orbit",     "Formation",   "Facing",
    "ClearFacing", "FocusShip", "FocusItem", "NextContact", "PrevContact", "Lock",   "NextTarget",
    "Undo",      "Delete",     "RollLeft",   "RollRight", "Reverse",  "Lasers",      "Missiles",
    "SalvoLess", "SalvoMore",  "SelectShip", "Cancel",   "Controls",
};
static_assert(static_cast<std::size_t>(CommandKind::Controls) + 1 == kCommandKindNames.size());

struct Command {
  CommandKind kind = CommandKind::Move;
  std::uint8_t ship = 0;  // `SelectShip` only: the ship's number; 0 for every other kind

  [[nodiscard]] static constexpr Command select_ship(std::uint8_t number) noexcept {
    return Command{CommandKind::SelectShip, number};
  }

  // By kind, then by ship number: the order of `Bindings`.
  friend constexpr auto operator<=>(const Command&, const Command&) = default;
};

// The 35 commands that presets and bindings hold, in order.
inline constexpr std::size_t kFullSetSize = 35;
inline constexpr std::array<Command, kFullSetSize> kFullSet = [] {
  std::array<Command, kFullSetSize> set{};
  std::size_t n = 0;
  for (std::size_t k = 0; k < kCommandKindNames.size(); ++k) {
    const auto kind = static_cast<CommandKind>(k);
    if (kind != CommandKind::SelectShip) {
      set[n++] = Command{kind};
      continue;
    }
    for (std::uint8_t number = 1; number <= 10; ++number) set[n++] = Command::select_ship(number);
  }
  return set;
}();

// The command's place in `kFullSet`; nothing for a command outside it (`SelectShip` 0 or 11).
[[nodiscard]] constexpr std::optional<std::size_t> full_set_index(Command command) noexcept {
  constexpr auto select = static_cast<std::size_t>(CommandKind::SelectShip);
  const auto kind = static_cast<std::size_t>(command.kind);
  if (command.kind == CommandKind::SelectShip) {
    if (command.ship < 1 || command.ship > 10) return std::nullopt;
    return select + command.ship - 1;
  }
  if (command.ship != 0) return std::nullopt;
  return kind < select ? kind : kind + 9;
}
static_assert(full_set_index(Command::select_ship(10)) == kFullSetSize - 3);
static_assert(full_set_index(Command{CommandKind::Controls}) == kFullSetSize - 1);

// The name; for `SelectShip` the name followed by "(", the number in decimal and ")".
[[nodiscard]] std::string text(Command command);

// The command of the full set whose text is exactly `text`; nothing for any other text.
[[nodiscard]] std::optional<Command> command_named(std::string_view text);

// When the command's chord applies: 1 for the rolls (while aiming a facing), 2 for `Reverse`
// (while an orbit draft is open), 0 for every other command, which answers in any context.
[[nodiscard]] constexpr std::uint8_t context(Command command) noexcept {
  switch (command.kind) {
    case CommandKind::RollLeft:
    case CommandKind::RollRight: return 1;
    case CommandKind::Reverse: return 2;
    default: return 0;
  }
}

}  // namespace vey_client::play::ui::keys
