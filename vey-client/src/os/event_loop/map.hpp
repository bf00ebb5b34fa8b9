#pragma once
// The window system's events as the loop hands them on:
//
//   SDL_WINDOWEVENT_CLOSE, SDL_QUIT          CloseRequested (SDL_QUIT: to every window)
//   SDL_WINDOWEVENT_SIZE_CHANGED             Resized, in drawable pixels
//   SDL_WINDOWEVENT_FOCUS_GAINED / _LOST     Focused(true / false), with the modifiers held
//   SDL_WINDOWEVENT_HIDDEN / _MINIMIZED      Occluded(true)
//   SDL_WINDOWEVENT_SHOWN / _RESTORED / _EXPOSED   Occluded(false)
//   SDL_WINDOWEVENT_LEAVE                    CursorLeft
//   SDL_MOUSEMOTION                          the device event MouseMotion(xrel, yrel), then
//                                            CursorMoved in drawable pixels
//   SDL_MOUSEBUTTONDOWN / _UP                MouseInput (buttons past the fifth as Other, with their number)
//   SDL_MOUSEWHEEL                           MouseWheel, flipped back when SDL says it is
//   SDL_KEYDOWN / _UP                        KeyboardInput, with the modifiers held
//   SDL_TEXTINPUT                            ReceivedCharacter, one per character
//
// Everything else is not handed on. RedrawRequested is the loop's own, never the window system's.
#include <SDL2/SDL.h>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "vey-client/src/os/event_loop/events.hpp"

namespace vey_client::os::event_loop {

struct ForWindow {
  WindowId window = 0;
  WindowEvent event;
  friend bool operator==(const ForWindow&, const ForWindow&) = default;
};
struct ToEveryWindow {
  WindowEvent event;
  friend bool operator==(const ToEveryWindow&, const ToEveryWindow&) = default;
};
using Mapped = std::variant<ForWindow, ToEveryWindow, DeviceEvent>;

// What the mapping reads of a window.
struct WindowFacts {
  std::function<window_event::Resized(WindowId)> pixels;  // the drawable size, for a size change
  std::function<double(WindowId)> scale_factor;           // pixels per window-system unit
};

// Appends what `event` stands for to `out`: nothing, one event, or several (a text's characters;
// a motion's device and window events).
void map_event(const SDL_Event& event, const WindowFacts& facts, std::vector<Mapped>& out);

}  // namespace vey_client::os::event_loop
