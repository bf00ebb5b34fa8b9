#pragma once
// The window's system cursor, as the play UI drives it: locked in place during a camera drag,
// hidden or shown, moved back, and its icon.
//
//   SdlCursorWindow cursor(window.raw());
//   VEY_TRY(cursor.set_cursor_grab(GrabMode::Locked), …);   // relative mode: the pointer stays put
//   cursor.set_cursor_visible(false);
//   VEY_TRY(cursor.set_cursor_position(640.0, 400.0), …);   // logical pixels
//
// Main thread only, like every call into the window system.
#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "vey-common/src/error/describe.hpp"

namespace vey_client::os::event_loop {

enum class GrabMode : std::uint8_t { None, Locked };
inline auto describe(GrabMode mode) {
  return vey_common::error::describing::unit_variant(mode == GrabMode::None ? "None" : "Locked");
}

// The icons the window can show.
enum class WindowIcon : std::uint8_t {
  Default,
  Pointer,
  Text,
  Grab,
  Grabbing,
  EwResize,
  NeswResize,
  NwseResize,
  NsResize,
};
inline constexpr std::size_t kWindowIconCount = 9;

namespace cursor_error {
// The window system refused the call; `message` is its own text.
struct Refused {
  std::string message;
  friend bool operator==(const Refused&, const Refused&) = default;
};
// A move to a place that no window coordinate can hold (not a number, or beyond an int); the
// window system was not asked.
struct NotAPlace {
  double x;
  double y;
  friend bool operator==(const NotAPlace&, const NotAPlace&) = default;
};
inline auto describe(const Refused& e) {
  using namespace vey_common::error::describing;
  return variant("Refused", field("message", e.message));
}
inline auto describe(const NotAPlace& e) {
  using namespace vey_common::error::describing;
  return variant("NotAPlace", field("x", e.x), field("y", e.y));
}
}  // namespace cursor_error
using CursorError = std::variant<cursor_error::Refused, cursor_error::NotAPlace>;

class CursorWindow {
 public:
  virtual ~CursorWindow() = default;
  [[nodiscard]] virtual std::expected<void, CursorError> set_cursor_grab(GrabMode mode) = 0;
  virtual void set_cursor_icon(WindowIcon icon) = 0;
  virtual void set_cursor_visible(bool visible) = 0;
  // (x, y) in logical pixels from the window's top-left corner.
  [[nodiscard]] virtual std::expected<void, CursorError> set_cursor_position(double x, double y) = 0;
};

// SDL's system cursor for a window icon. SDL 2 has no open or closed hand: the pointing hand
// stands in for both.
[[nodiscard]] SDL_SystemCursor sdl_system_cursor(WindowIcon icon) noexcept;

// The cursor of an SDL window. A locked grab is SDL's relative mouse mode, which keeps the
// pointer in place and still reports its motion.
class SdlCursorWindow final : public CursorWindow {
 public:
  explicit SdlCursorWindow(SDL_Window* window) : window_(window) {}
  SdlCursorWindow(const SdlCursorWindow&) = delete;
  SdlCursorWindow& operator=(const SdlCursorWindow&) = delete;
  ~SdlCursorWindow() override;

  [[nodiscard]] std::expected<void, CursorError> set_cursor_grab(GrabMode mode) override;
  void set_cursor_icon(WindowIcon icon) override;
  void set_cursor_visible(bool visible) override;
  [[nodiscard]] std::expected<void, CursorError> set_cursor_position(double x, double y) override;

 private:
  SDL_Window* window_;
  std::array<SDL_Cursor*, kWindowIconCount> icons_{};  // made on first use
};

}  // namespace vey_client::os::event_loop
