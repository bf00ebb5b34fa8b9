#pragma once
// The UI's inputs: what a window event means to the UI, one change each, in eight kinds.
//
//   std::vector<UiInput> inputs;
//   from_window(event, window.scale_factor(), inputs);   // appends 0 to 2
//   from_device(motion)                                   // a raw motion
//
// A key is named by the game's key code (`keys::KeyCode`, its place on the keyboard); the
// modifiers come with every key and focus event as the window system last knew them (command is
// the platform's command modifier, Ctrl here: `os::kCommandModifier`); text comes one character
// at a time, as the window system typed it.
#include <cstdint>
#include <variant>
#include <vector>

#include "vey-client/src/os/event_loop/events.hpp"
#include "vey-client/src/play/ui/keys/key_code.hpp"

namespace vey_client::play::ui::pass {

// 1. A key pressed or released (never a repeat).
struct KeyChanged {
  keys::KeyCode key = keys::KeyCode::Space;
  bool down = false;
  friend bool operator==(const KeyChanged&, const KeyChanged&) = default;
};
// 2. The modifiers held.
struct Modifiers {
  bool shift = false;
  bool command = false;
  bool alt = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};
// 3. The pointer is over the window at (x, y) in logical pixels. Leaving the window gives no
// input: a draft that follows the pointer stays where the pointer last was.
struct PointerMoved {
  float x = 0;
  float y = 0;
  friend bool operator==(const PointerMoved&, const PointerMoved&) = default;
};
// 4. A pointer button: 0 left, 1 right, 2 middle, 3 back, 4 forward, 5 any other (`code` tells
// which: the window system's own button number, kept for every button).
struct ButtonChanged {
  std::uint8_t button = 0;
  std::uint8_t code = 0;
  bool down = false;
  friend bool operator==(const ButtonChanged&, const ButtonChanged&) = default;
};
inline constexpr std::uint8_t kOtherButton = 5;
// 5. Scrolling, in lines; away from the player is positive.
struct Scrolled {
  float lines = 0;
  friend bool operator==(const Scrolled&, const Scrolled&) = default;
};
// 6. The mouse's own motion, independent of the pointer (and of the window's edges while the
// pointer is held).
struct RawMotion {
  float dx = 0;
  float dy = 0;
  friend bool operator==(const RawMotion&, const RawMotion&) = default;
};
// 7. The window gained (true) or lost the keyboard focus.
struct FocusChanged {
  bool focused = false;
  friend bool operator==(const FocusChanged&, const FocusChanged&) = default;
};
// 8. One typed character, never a control or private-use one (see `typeable`).
struct Typed {
  char32_t character = 0;
  friend bool operator==(const Typed&, const Typed&) = default;
};

using UiInput =
    std::variant<KeyChanged, Modifiers, PointerMoved, ButtonChanged, Scrolled, RawMotion, FocusChanged, Typed>;

// A key pressed between two frames, with the modifiers held as it went down.
struct KeyPress {
  keys::KeyCode key = keys::KeyCode::Space;
  Modifiers modifiers;
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// The toolkit's mouse buttons: the five named ones; "other" buttons reach the in-match UI only.
inline constexpr std::uint8_t kButtonCount = 5;
static_assert(static_cast<std::uint8_t>(os::event_loop::window_event::MouseButton::Other) == kOtherButton,
              "the window's buttons are the UI's, in its order");

// Whether `c` may be typed into a text: not a control character (below U+0020, U+007F to
// U+009F) nor one of the private-use area U+E000 to U+F8FF, where some keyboards put their
// function keys.
[[nodiscard]] constexpr bool typeable(char32_t c) {
  return c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && !(c >= 0xE000 && c <= 0xF8FF);
}

// Appends the inputs that `event` stands for, in order: for a key event the modifiers, then the
// key unless it repeats or has no key code; for a focus change the focus, then the modifiers.
// Places are in logical pixels (`scale_factor` physical pixels each: a positive finite number,
// else a programming error). Events the UI does not read add none.
void from_window(const os::event_loop::WindowEvent& event, double scale_factor, std::vector<UiInput>& out);

// The raw motion of a device event.
[[nodiscard]] inline UiInput from_device(const os::event_loop::MouseMotion& motion) {
  return RawMotion{static_cast<float>(motion.dx), static_cast<float>(motion.dy)};
}

}  // namespace vey_client::play::ui::pass
