// The platform's command modifier: where the game speaks of the Command key (chords, the UI's
// modifier flags), Linux has Ctrl, and labels name it so.
#pragma once

#include <string_view>

#include <SDL2/SDL_keycode.h>

namespace vey_client::os {

inline constexpr SDL_Keymod kCommandModifier = KMOD_CTRL;
inline constexpr std::string_view kCommandLabel = "Ctrl+";

}  // namespace vey_client::os
