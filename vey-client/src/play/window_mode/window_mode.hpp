// Full screen or an ordinary window: the player's choice, kept in "settings.toml".
//
//   WindowMode::apply(settings.file.window_mode.value_or(WindowMode::Fullscreen), window);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "vey-common/src/error/describe.hpp"

struct SDL_Window;

namespace vey_client::play::window_mode {

// A window's size in the window system's points.
struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// A rectangle of a display in the window system's points: its top-left corner and its size.
struct DisplayArea {
  int x = 0;
  int y = 0;
  WindowSize size;
  friend bool operator==(const DisplayArea&, const DisplayArea&) = default;
};

// The top-left corner of a window in the window system's points.
struct WindowPlace {
  int x = 0;
  int y = 0;
  friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

// The least window at which every screen fits (the match end's two tables are the widest, 1080
// points); a lower one still reaches everything, the lobby scrolling.
inline constexpr WindowSize kLeastWindow{1152, 648};
// The size a window opens at when the display has room for it.
inline constexpr WindowSize kOpeningWindow{1280, 720};

// The window's size out of full screen on a display whose usable area is `usable` (none: unknown):
// the opening size, each side cut to the display's.
[[nodiscard]] WindowSize windowed_size(std::optional<WindowSize> usable) noexcept;
// The least size the window may be made: the least window, each side cut to the display's usable
// area, so that a small display can still hold the window.
[[nodiscard]] WindowSize least_size(std::optional<WindowSize> usable) noexcept;
// Where a window of `size` stands centred on the usable area `usable`. A side longer than the
// area's starts at the area's own edge, so that the window's top-left, where its title bar and the
// menu's title are, stays on the display.
[[nodiscard]] WindowPlace centred_place(WindowSize size, DisplayArea usable) noexcept;

class WindowMode {
 public:
  enum Value : std::uint8_t { Fullscreen, Windowed };

  constexpr WindowMode(Value value) noexcept : value_(value) {}  // NOLINT: used as the enum itself
  constexpr operator Value() const noexcept { return value_; }   // NOLINT

  // Asks the windowing layer once: borderless full screen on the window's monitor (the display's
  // mode unchanged) or none. Either way the window may not shrink below `least_size`, its size out
  // of full screen (also what a display without a window manager keeps) is `windowed_size`, and it
  // stands at `centred_place` on the usable area of the display that holds it.
  // Logs nothing; a refusal leaves the window as it was.
  void apply(SDL_Window* window) const noexcept;

  [[nodiscard]] std::string_view name() const noexcept { return value_ == Fullscreen ? "Fullscreen" : "Windowed"; }
  [[nodiscard]] static std::optional<WindowMode> named(std::string_view text) noexcept;

 private:
  Value value_;
};

inline constexpr std::array<std::string_view, 2> kWindowModeNames{"Fullscreen", "Windowed"};

inline auto describe(WindowMode mode) { return vey_common::error::describing::unit_variant(mode.name()); }

}  // namespace vey_client::play::window_mode
