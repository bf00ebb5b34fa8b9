#include "vey-client/src/play/ui/keys/key_code.hpp"

namespace vey_client::play::ui::keys {

std::optional<KeyCode> key_named(std::string_view text) noexcept {
  // Rebinds are read once per change of the settings: a scan of 194 short names is enough.
  for (std::size_t i = 0; i < kKeyCodeCount; ++i) {
    if (kKeyNames[i] == text) return static_cast<KeyCode>(i);
  }
  return std::nullopt;
}

}  // namespace vey_client::play::ui::keys
