#include "vey-client/src/play/window_mode/window_mode.hpp"

#include <SDL2/SDL.h>

#include <algorithm>

namespace vey_client::play::window_mode {

namespace {

std::optional<DisplayArea> usable_area(SDL_Window* window) {
  const int display = SDL_GetWindowDisplayIndex(window);
  SDL_Rect area{};
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &area) != 0 || area.w <= 0 || area.h <= 0) return std::nullopt;
  return DisplayArea{area.x, area.y, WindowSize{area.w, area.h}};
}

// Where a side of `side` starts centred on a stretch of `room` from `start`; at `start` when it is longer.
int centred_start(int start, int room, int side) { return start + std::max(room - side, 0) / 2; }

// Moves the window to the middle of the usable area. The place is worked out from the size just
// set: SDL's own centring reads the size it has cached, which may still be the window's old one,
// and it centres on the display's whole bounds, panels and all. With the window flagged full
// screen, SDL keeps the place for the window's return instead.
void centre(SDL_Window* window, WindowSize size, std::optional<DisplayArea> usable) {
  if (!usable) {
    const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
    SDL_SetWindowPosition(window, static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
                          static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)));
    return;
  }
  const WindowPlace place = centred_place(size, *usable);
  SDL_SetWindowPosition(window, place.x, place.y);
}

WindowSize cut_to(WindowSize size, std::optional<WindowSize> usable) {
  if (!usable) return size;
  return WindowSize{std::min(size.width, usable->width), std::min(size.height, usable->height)};
}

}  // namespace

WindowSize windowed_size(std::optional<WindowSize> usable) noexcept { return cut_to(kOpeningWindow, usable); }

WindowSize least_size(std::optional<WindowSize> usable) noexcept { return cut_to(kLeastWindow, usable); }

WindowPlace centred_place(WindowSize size, DisplayArea usable) noexcept {
  return WindowPlace{centred_start(usable.x, usable.size.width, size.width),
                     centred_start(usable.y, usable.size.height, size.height)};
}

void WindowMode::apply(SDL_Window* window) const noexcept {
  const std::optional<DisplayArea> usable = usable_area(window);
  const std::optional<WindowSize> room = usable ? std::optional(usable->size) : std::nullopt;
  const WindowSize least = least_size(room);
  SDL_SetWindowMinimumSize(window, least.width, least.height);
  // Set before the full screen too: it is the size and place the window returns to, and the ones
  // it keeps where no window manager applies the full screen. The window was made at another size,
  // centred for that one; grown where it stood, it would hang past the display's right and bottom.
  const WindowSize size = windowed_size(room);
  if (value_ == Windowed) (void)SDL_SetWindowFullscreen(window, 0);
  SDL_SetWindowSize(window, size.width, size.height);
  centre(window, size, usable);
  if (value_ == Windowed) return;
  // The desktop form keeps the display's video mode and fills the monitor that holds the window.
  (void)SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

std::optional<WindowMode> WindowMode::named(std::string_view text) noexcept {
  if (text == "Fullscreen") return WindowMode{Fullscreen};
  if (text == "Windowed") return WindowMode{Windowed};
  return std::nullopt;
}

}  // namespace vey_client::play::window_mode
