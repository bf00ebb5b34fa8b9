#include "vey-client/src/play/ui/keys/key_label.hpp"

#include <utility>

namespace vey_client::play::ui::keys {

namespace {

constexpr std::pair<KeyCode, std::string_view> kShortKeyLabels[] = {
    {KeyCode::BracketLeft, "["},  {KeyCode::BracketRight, "]"}, {KeyCode::Space, "Space"},
    {KeyCode::Tab, "Tab"},        {KeyCode::Delete, "Del"},     {KeyCode::PageUp, "PgUp"},
    {KeyCode::PageDown, "PgDn"},  {KeyCode::ArrowUp, "↑"},      {KeyCode::ArrowDown, "↓"},
    {KeyCode::ArrowLeft, "←"},    {KeyCode::ArrowRight, "→"},   {KeyCode::Escape, "Esc"},
};

bool key_in(KeyCode key, KeyCode first, KeyCode last) { return key >= first && key <= last; }

}  // namespace

std::string key_label(KeyCode key) {
  const std::string_view code = name(key);
  // "KeyA" → "A", "Digit7" → "7": the letter or digit after the name's prefix.
  if (key_in(key, KeyCode::KeyA, KeyCode::KeyZ)) return std::string(code.substr(3));
  if (key_in(key, KeyCode::Digit0, KeyCode::Digit9)) return std::string(code.substr(5));
  for (const auto& [short_key, label] : kShortKeyLabels) {
    if (short_key == key) return std::string(label);
  }
  // Every other key, the function keys included, shows its code name.
  return std::string(code);
}

}  // namespace vey_client::play::ui::keys
