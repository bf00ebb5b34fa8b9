// One key rebind of the player, as the settings file stores it: the command and the key by their
// text forms, checked only when bindings are built (`Bindings::of`), so a rebind that names nothing
// a build knows is kept in the file and skipped.
#pragma once

#include <compare>
#include <string>

#include "vey-common/src/error/describe.hpp"

namespace vey_client::play::ui::keys {

struct Rebind {
  std::string command;  // a command's text form: "Lock", "SelectShip(3)"
  std::string key;      // a key's code name: "KeyL"
  bool shift = false;
  bool ctrl = false;

  friend auto operator<=>(const Rebind&, const Rebind&) = default;
  friend bool operator==(const Rebind&, const Rebind&) = default;
};

inline auto describe(const Rebind& rebind) {
  using namespace vey_common::error::describing;
  return record("Rebind", field("command", rebind.command), field("key", rebind.key), field("shift", rebind.shift),
                field("ctrl", rebind.ctrl));
}

}  // namespace vey_client::play::ui::keys
