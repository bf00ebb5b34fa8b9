#pragma once
// The UI's inputs: what a window event means to the UI toolkit, one change each.
//
//   std::vector<UiInput> inputs;
//   inputs_of(event, inputs);            // appends 0 or more (a text event: one per character)
//
// Keys are named by the index of the toolkit's key-state array, which is the SDL scancode here.
// FIXME: the game's own key codes and their table replace scancodes when the key routing comes.
#include <SDL2/SDL_events.h>

#include <cstdint>
#include <variant>
#include <vector>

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

// Appends the inputs that `event` stands for; events the UI does not read add none, nor do key
// repeats (the toolkit repeats held keys itself; their text comes as text events).
void inputs_of(const SDL_Event& event, std::vector<UiInput>& out);

}  // namespace vey_client::play::ui::pass
