/*
 * Turns commands into their saved text and back, with `text` as the one definition of the form.
 */
#include "vey-client/src/play/ui/keys/command.hpp"

#include <fmt/format.h>

namespace vey_client::play::ui::keys {

std::string text(Command command) {
  const auto name = kCommandKindNames[static_cast<std::size_t>(command.kind)];
  if (command.kind == CommandKind::SelectShip) return fmt::format("{}({})", name, command.ship);
  return std::string(name);
}

std::optional<Command> command_named(std::string_view text) {
  // Whole texts are compared, so "SelectShip(04)" matches nothing.
  for (const Command command : kFullSet) {
    if (keys::text(command) == text) return command;
  }
  return std::nullopt;
}

}  // namespace vey_client::play::ui::keys
