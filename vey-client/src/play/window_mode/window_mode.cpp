#include "vey-client/src/play/window_mode/window_mode.hpp"

#include <SDL2/SDL.h>

#include <algorithm>

namespace vey_client::play::window_mode {

namespace {

std::optional<WindowSize> usable_area(SDL_Window* window) {
  const int display = SDL_GetWindowDisplayIndex(window);
  SDL_Rect area{};
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &area) != 0 || area.w <= 0 || area.h <= 0) return std::nullopt;
  return WindowSize{area.w, area.h};
}

WindowSize cut_to(WindowSize size, std::optional<WindowSize> usable) {
  if (!usable) return size;
  return WindowSize{std::min(size.width, usable->width), std::min(size.height, usable->height)};
}

}  // namespace

WindowSize windowed_size(std::optional<WindowSize> usable) noexcept { return cut_to(kOpeningWindow, usable); }

WindowSize least_size(std::optional<WindowSize> usable) noexcept { return cut_to(kLeastWindow, usable); }

void WindowMode::apply(SDL_Window* window) const noexcept {
  const std::optional<WindowSize> usable = usable_area(window);
  const WindowSize least = least_size(usable);
  SDL_SetWindowMinimumSize(window, least.width, least.height);
  // Set before the full screen too: it is the size the window returns to, and the one it keeps
  // where no window manager applies the full screen.
  const WindowSize size = windowed_size(usable);
  if (value_ == Windowed) (void)SDL_SetWindowFullscreen(window, 0);
  SDL_SetWindowSize(window, size.width, size.height);
  if (value_ == Windowed) {
    const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
    SDL_SetWindowPosition(window, static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
                          static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)));
    return;
  }
  // The desktop form keeps the display's video mode and fills the monitor that holds the window.
  (void)SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

std::optional<WindowMode> WindowMode::named(std::string_view text) noexcept {
  if (text == "Fullscreen") return WindowMode{Fullscreen};
  if (text == "Windowed") return WindowMode{Windowed};
  return std::nullopt;
}

}  // namespace vey_client::play::window_mode
