#include "vey-client/src/play/window_mode/window_mode.hpp"

#include <SDL2/SDL.h>

namespace vey_client::play::window_mode {

void WindowMode::apply(SDL_Window* window) const noexcept {
  // The desktop form keeps the display's video mode and fills the monitor that holds the window.
  (void)SDL_SetWindowFullscreen(window, value_ == Fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

std::optional<WindowMode> WindowMode::named(std::string_view text) noexcept {
  if (text == "Fullscreen") return WindowMode{Fullscreen};
  if (text == "Windowed") return WindowMode{Windowed};
  return std::nullopt;
}

}  // namespace vey_client::play::window_mode
