#include "vey-client/src/os/event_loop/cursor.hpp"

#include <cmath>
#include <limits>

namespace vey_client::os::event_loop {

namespace {

CursorError sdl_cursor_error() { return cursor_error::Refused{SDL_GetError()}; }

}  // namespace

SDL_SystemCursor sdl_system_cursor(WindowIcon icon) noexcept {
  switch (icon) {
    case WindowIcon::Default: return SDL_SYSTEM_CURSOR_ARROW;
    case WindowIcon::Pointer: return SDL_SYSTEM_CURSOR_HAND;
    case WindowIcon::Text: return SDL_SYSTEM_CURSOR_IBEAM;
    // FIXME: SDL 2 has no open or closed hand; the pointing hand stands in for both.
    case WindowIcon::Grab: return SDL_SYSTEM_CURSOR_HAND;
    case WindowIcon::Grabbing: return SDL_SYSTEM_CURSOR_HAND;
    case WindowIcon::EwResize: return SDL_SYSTEM_CURSOR_SIZEWE;
    case WindowIcon::NeswResize: return SDL_SYSTEM_CURSOR_SIZENESW;
    case WindowIcon::NwseResize: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case WindowIcon::NsResize: return SDL_SYSTEM_CURSOR_SIZENS;
  }
  return SDL_SYSTEM_CURSOR_ARROW;
}

SdlCursorWindow::~SdlCursorWindow() {
  for (SDL_Cursor* cursor : icons_) {
    if (cursor != nullptr) SDL_FreeCursor(cursor);
  }
}

std::expected<void, CursorError> SdlCursorWindow::set_cursor_grab(GrabMode mode) {
  if (SDL_SetRelativeMouseMode(mode == GrabMode::Locked ? SDL_TRUE : SDL_FALSE) != 0) {
    return std::unexpected(sdl_cursor_error());
  }
  return {};
}

void SdlCursorWindow::set_cursor_icon(WindowIcon icon) {
  SDL_Cursor*& cursor = icons_[static_cast<std::size_t>(icon)];
  if (cursor == nullptr) cursor = SDL_CreateSystemCursor(sdl_system_cursor(icon));
  // A cursor the system could not make leaves the current one in place.
  if (cursor != nullptr) SDL_SetCursor(cursor);
}

void SdlCursorWindow::set_cursor_visible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

std::expected<void, CursorError> SdlCursorWindow::set_cursor_position(double x, double y) {
  // SDL's window coordinates are the logical pixels. Its warp reports no failure of its own.
  const auto in_range = [](double v) {
    return std::isfinite(v) && std::abs(v) < static_cast<double>(std::numeric_limits<int>::max());
  };
  if (!in_range(x) || !in_range(y)) return std::unexpected(cursor_error::NotAPlace{x, y});
  SDL_WarpMouseInWindow(window_, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
  return {};
}

}  // namespace vey_client::os::event_loop
