#pragma once
// The keys that reach the UI toolkit: 88 keys of the keyboard (by the game's key codes) as 75
// toolkit keys, the numpad's Enter, minus, period and digits sharing the main keys'. No other key
// reaches the toolkit. A toolkit key is its index in the toolkit's key-state array
// (`ImGuiIO::KeysDown`); the toolkit's own named keys (navigation, editing, the clipboard's
// letters) are pointed at theirs by `name_toolkit_keys`.
//
//   toolkit_key(KeyCode::NumpadEnter)    // ToolkitKey::Enter
//   toolkit_key(KeyCode::F13)            // nothing
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "vey-client/src/play/ui/keys/key_code.hpp"

namespace vey_client::play::ui::pass {

enum class ToolkitKey : std::uint8_t {
  ArrowDown, ArrowLeft, ArrowRight, ArrowUp, Escape, Tab, Backspace, Enter, Space, Insert, Delete, Home, End,
  PageUp, PageDown, Comma, Backslash, Slash, OpenBracket, CloseBracket, Backtick, Minus, Period, Plus, Equals,
  Semicolon, Quote,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};
inline constexpr std::size_t kToolkitKeyCount = static_cast<std::size_t>(ToolkitKey::F12) + 1;
static_assert(kToolkitKeyCount == 75);

// The 88 rows (game key, toolkit key), in key-code order.
[[nodiscard]] std::span<const std::pair<keys::KeyCode, ToolkitKey>> key_table() noexcept;
[[nodiscard]] std::optional<ToolkitKey> toolkit_key(keys::KeyCode key) noexcept;

// Points the toolkit's named keys (`io.KeyMap`) at the toolkit keys.
void name_toolkit_keys(ImGuiIO& io);

}  // namespace vey_client::play::ui::pass
