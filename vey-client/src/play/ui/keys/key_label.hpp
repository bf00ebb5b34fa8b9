// The short label of a key in panels, hints and the settings screen: "W", "7", "[", "Del", "PgUp",
// "↑", "Esc", "F1"; a key without a short label shows its code name ("Comma", "F13").
#pragma once

#include <string>

#include "vey-client/src/play/ui/keys/key_code.hpp"

namespace vey_client::play::ui::keys {

[[nodiscard]] std::string key_label(KeyCode key);

}  // namespace vey_client::play::ui::keys
