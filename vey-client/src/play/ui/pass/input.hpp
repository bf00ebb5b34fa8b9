#pragma once
// The UI's inputs: what a window event means to the UI toolkit, one change each.
//
//   std::vector<UiInput> inputs;
//   from_window(event, window.scale_factor(), inputs);   // appends 0 or 1
//
// Keys are named by the index of the toolkit's key-state array, which is the SDL scancode here.
// FIXME: the game's own key codes and their table replace scancodes when the key routing comes.
#include <cstdint>
#include <variant>
#include <vector>

#include "vey-client/src/os/event_loop/events.hpp"

namespace vey_client::play::ui::pass {

// The pointer is over the window at (x, y) in points; both are -FLT_MAX when it left the window.
struct PointerMoved {
  float x = 0;
  float y = 0;
};
// A pointer button: 0 left, 1 right, 2 middle, 3 and 4 the extra buttons.
struct ButtonChanged {
  std::uint8_t button = 0;
  bool down = false;
};
// Scrolling, in the toolkit's wheel steps; to the right and up are positive.
struct Scrolled {
  float x = 0;
  float y = 0;
};
struct KeyChanged {
  std::uint16_t key = 0;  // below `kKeyCount`
  bool down = false;
};
struct Typed {
  char32_t character = 0;
};
struct FocusChanged {
  bool focused = false;
};

using UiInput = std::variant<PointerMoved, ButtonChanged, Scrolled, KeyChanged, Typed, FocusChanged>;

// The size of the toolkit's key-state array.
inline constexpr std::uint16_t kKeyCount = 512;
inline constexpr std::uint8_t kButtonCount = 5;
static_assert(static_cast<std::uint8_t>(os::event_loop::window_event::MouseButton::Forward) == kButtonCount - 1,
              "the window's buttons are the toolkit's, in its order");

// Appends the inputs that `event` stands for, the pointer's place in points (`scale_factor`
// physical pixels each, above zero); events the UI does not read add none, nor do key repeats
// (the toolkit repeats held keys itself; their text comes as characters).
void from_window(const os::event_loop::WindowEvent& event, double scale_factor, std::vector<UiInput>& out);

}  // namespace vey_client::play::ui::pass
