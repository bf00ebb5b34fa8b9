#pragma once
// What the event loop hands its application: why a pass began, window events (the window's own
// and the player's input in it), raw device motion, and how long the loop may sleep before the
// next pass.
//
//   StartCause::ResumeTimeReached   the `WaitUntil` instant has come (now ≥ the instant)
//   StartCause::WaitCancelled       events woke the loop first (or nothing did, before the instant)
//   StartCause::Poll                the loop did not sleep: a redraw was pending
//   StartCause::Init                the first pass, before `resumed`
#include <chrono>
#include <cstdint>
#include <variant>

namespace vey_client::os::event_loop {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

enum class StartCause : std::uint8_t { Init, ResumeTimeReached, WaitCancelled, Poll };

// The window system's id of a window: SDL's window id.
using WindowId = std::uint32_t;

// The modifier keys held, as the window system knew them when the event came: shift, the
// platform's command modifier (Ctrl here, `os::kCommandModifier`) and alt.
struct ModifierKeys {
  bool shift = false;
  bool command = false;
  bool alt = false;
  friend bool operator==(const ModifierKeys&, const ModifierKeys&) = default;
};

namespace window_event {
struct CloseRequested {  // the window's close button, or the window system's quit
  friend bool operator==(const CloseRequested&, const CloseRequested&) = default;
};
struct Resized {  // the drawable size in pixels
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Resized&, const Resized&) = default;
};
struct Focused {
  bool focused = false;
  ModifierKeys modifiers;
  friend bool operator==(const Focused&, const Focused&) = default;
};
struct Occluded {  // true: hidden or minimised; false: shown, restored or exposed again
  bool occluded = false;
  friend bool operator==(const Occluded&, const Occluded&) = default;
};
struct RedrawRequested {  // once per pass after the queued events, for a window that asked
  friend bool operator==(const RedrawRequested&, const RedrawRequested&) = default;
};
// The pointer over the window, in physical pixels from the top-left corner of its drawable.
struct CursorMoved {
  double x = 0;
  double y = 0;
  friend bool operator==(const CursorMoved&, const CursorMoved&) = default;
};
struct CursorLeft {
  friend bool operator==(const CursorLeft&, const CursorLeft&) = default;
};
// `Other`: a button beyond the five, which `code` names.
enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward, Other };
struct MouseInput {
  MouseButton button = MouseButton::Left;
  bool pressed = false;
  std::uint8_t code = 0;  // the window system's number of the button (SDL's: 1 left … 5 forward)
  friend bool operator==(const MouseInput&, const MouseInput&) = default;
};
// Scrolling in lines; to the right and away from the player are positive.
struct MouseWheel {
  float x = 0;
  float y = 0;
  friend bool operator==(const MouseWheel&, const MouseWheel&) = default;
};
// A key by its place on the keyboard (the SDL scancode); `repeat`: the window system's own repeat
// of a held key.
struct KeyboardInput {
  std::uint16_t scancode = 0;
  bool pressed = false;
  bool repeat = false;
  ModifierKeys modifiers;  // with this key's own change
  friend bool operator==(const KeyboardInput&, const KeyboardInput&) = default;
};
// One character of typed text; a text of several characters comes as one event each, in order.
struct ReceivedCharacter {
  char32_t character = 0;
  friend bool operator==(const ReceivedCharacter&, const ReceivedCharacter&) = default;
};
}  // namespace window_event

using WindowEvent =
    std::variant<window_event::CloseRequested, window_event::Resized, window_event::Focused, window_event::Occluded,
                 window_event::RedrawRequested, window_event::CursorMoved, window_event::CursorLeft,
                 window_event::MouseInput, window_event::MouseWheel, window_event::KeyboardInput,
                 window_event::ReceivedCharacter>;

// Relative pointer motion, in the window system's units, independent of any window.
struct MouseMotion {
  double dx = 0;
  double dy = 0;
  friend bool operator==(const MouseMotion&, const MouseMotion&) = default;
};
using DeviceEvent = std::variant<MouseMotion>;

namespace control_flow {
struct Wait {  // sleep until events arrive
  friend bool operator==(const Wait&, const Wait&) = default;
};
struct WaitUntil {  // sleep until events arrive or `at` has come
  Instant at;
  friend bool operator==(const WaitUntil&, const WaitUntil&) = default;
};
}  // namespace control_flow
using ControlFlow = std::variant<control_flow::Wait, control_flow::WaitUntil>;

}  // namespace vey_client::os::event_loop
