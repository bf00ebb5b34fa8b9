#pragma once
// The window system's events as the loop hands them on:
//
//   SDL_WINDOWEVENT_CLOSE, SDL_QUIT          CloseRequested (SDL_QUIT: to every window)
//   SDL_WINDOWEVENT_SIZE_CHANGED             Resized, in drawable pixels
//   SDL_WINDOWEVENT_FOCUS_GAINED / _LOST     Focused(true / false)
//   SDL_WINDOWEVENT_HIDDEN / _MINIMIZED      Occluded(true)
//   SDL_WINDOWEVENT_SHOWN / _RESTORED / _EXPOSED   Occluded(false)
//   SDL_MOUSEMOTION                          the device event MouseMotion(xrel, yrel)
//
// Everything else is not handed on. RedrawRequested is the loop's own, never the window system's.
#include <SDL2/SDL.h>

#include <functional>
#include <optional>
#include <variant>

#include "vey-client/src/os/event_loop/events.hpp"

namespace vey_client::os::event_loop {

struct ForWindow {
  WindowId window = 0;
  WindowEvent event;
};
struct ToEveryWindow {
  WindowEvent event;
};
using Mapped = std::variant<ForWindow, ToEveryWindow, DeviceEvent>;

// `pixels(window_id)` gives the window's drawable size for a size change.
[[nodiscard]] std::optional<Mapped> map_event(const SDL_Event& event,
                                              const std::function<window_event::Resized(WindowId)>& pixels);

}  // namespace vey_client::os::event_loop
