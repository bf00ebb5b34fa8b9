#pragma once
// One window of the event loop (an SDL window made for Vulkan). Made by `ActiveEventLoop`, used and
// dropped on the main thread only; shared between the loop's owner and the app that draws in it.
#include <SDL2/SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "vey-client/src/os/event_loop/events.hpp"
#include "vey-common/src/error/describe.hpp"

namespace vey_client::os::event_loop {

// Logged each time the window is shown, with SDL's window flags in `flags`.
inline constexpr std::string_view kWindowShown = "the window was shown";

struct WindowAttributes {
  std::string title;
  bool visible = true;
};

// The window system refused the window; `message` is its own text.
struct WindowError {
  std::string message;
};
inline auto describe(const WindowError& e) {
  using namespace vey_common::error::describing;
  return record("WindowError", field("message", e.message));
}

class Window {
 public:
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  [[nodiscard]] WindowId id() const noexcept { return id_; }
  [[nodiscard]] SDL_Window* raw() const noexcept { return window_; }

  void set_visible(bool visible);
  [[nodiscard]] bool is_visible() const;
  // Raises the window and gives it the input focus.
  void focus();
  // Asks for the user's attention at the informational level: a brief flash.
  void request_user_attention();
  // The loop hands RedrawRequested to this window once, after the queued events of this pass.
  void request_redraw() noexcept { redraw_ = true; }
  // The same once `at` has come: the loop sleeps until then unless events wake it first. An
  // earlier request stands; a redraw asked without an instant comes at once.
  void request_redraw_at(Instant at) noexcept {
    if (!redraw_at_ || at < *redraw_at_) redraw_at_ = at;
  }
  // The refresh rate of the display mode the window is on, in hertz; 0 when the window system
  // does not tell it.
  [[nodiscard]] int refresh_rate() const;
  // The drawable size in pixels.
  [[nodiscard]] window_event::Resized inner_size() const;
  // Physical pixels per point of the window system's coordinates (the drawable's width over the
  // window's); 1 while either is unknown.
  [[nodiscard]] double scale_factor() const;

 private:
  friend class EventLoopCore;
  friend class ActiveEventLoop;
  explicit Window(SDL_Window* window) : window_(window), id_(SDL_GetWindowID(window)) {}
  // Whether a redraw is due at `now`; taking it clears both kinds of request.
  bool take_redraw(Instant now) noexcept {
    if (!redraw_pending(now)) return false;
    redraw_ = false;
    redraw_at_.reset();
    return true;
  }
  [[nodiscard]] bool redraw_pending(Instant now) const noexcept { return redraw_ || (redraw_at_ && *redraw_at_ <= now); }
  [[nodiscard]] std::optional<Instant> redraw_at() const noexcept { return redraw_at_; }

  SDL_Window* window_;
  WindowId id_;
  bool redraw_ = false;
  std::optional<Instant> redraw_at_;
};

}  // namespace vey_client::os::event_loop
