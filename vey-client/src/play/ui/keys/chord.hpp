// A key chord: a physical key with the shift and command modifiers held or not. The command flag is
// the platform's command modifier (Ctrl here, `os::kCommandModifier`); labels show it as "Ctrl+".
#pragma once

#include "vey-client/src/play/ui/keys/key_code.hpp"

namespace vey_client::play::ui::keys {

struct Chord {
  KeyCode key = KeyCode::Space;
  bool shift = false;
  bool ctrl = false;

  friend constexpr bool operator==(const Chord&, const Chord&) = default;
};

}  // namespace vey_client::play::ui::keys
