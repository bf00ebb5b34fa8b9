// The windowing layer's physical keys (SDL scancodes, the USB usage of the key) as the game's key
// codes. A scancode the game has no name for gives nothing.
//
//   key_of_scancode(SDL_SCANCODE_W)      // KeyCode::KeyW
//   key_of_scancode(SDL_SCANCODE_LGUI)   // KeyCode::SuperLeft
#pragma once

#include <optional>
#include <span>
#include <utility>

#include <SDL2/SDL_scancode.h>

#include "vey-client/src/play/ui/keys/key_code.hpp"

namespace vey_client::play::ui::keys {

// Takes the number a key event carries, which may lie outside the scancodes SDL names: such a
// number has no key code (and is never converted to `SDL_Scancode`, where it would not be a value).
[[nodiscard]] std::optional<KeyCode> key_of_scancode(int scancode) noexcept;

// The table itself, one row per scancode that has a key code.
[[nodiscard]] std::span<const std::pair<SDL_Scancode, KeyCode>> scancode_table() noexcept;

}  // namespace vey_client::play::ui::keys
