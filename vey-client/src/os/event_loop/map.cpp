#include "vey-client/src/os/event_loop/map.hpp"

namespace vey_client::os::event_loop {

std::optional<Mapped> map_event(const SDL_Event& event, const std::function<window_event::Resized(WindowId)>& pixels) {
  switch (event.type) {
    case SDL_QUIT:
      return ToEveryWindow{window_event::CloseRequested{}};
    case SDL_MOUSEMOTION:
      return DeviceEvent{MouseMotion{static_cast<double>(event.motion.xrel), static_cast<double>(event.motion.yrel)}};
    case SDL_WINDOWEVENT: {
      const WindowId id = event.window.windowID;
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          return ForWindow{id, window_event::CloseRequested{}};
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          return ForWindow{id, pixels(id)};
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          return ForWindow{id, window_event::Focused{true}};
        case SDL_WINDOWEVENT_FOCUS_LOST:
          return ForWindow{id, window_event::Focused{false}};
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
          return ForWindow{id, window_event::Occluded{true}};
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_EXPOSED:
          return ForWindow{id, window_event::Occluded{false}};
        default:
          return std::nullopt;
      }
    }
    default:
      return std::nullopt;
  }
}

}  // namespace vey_client::os::event_loop
