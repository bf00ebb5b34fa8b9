#pragma once
// What the event loop hands its application: why a pass began, window events, raw device motion,
// and how long the loop may sleep before the next pass.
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
  friend bool operator==(const Focused&, const Focused&) = default;
};
struct Occluded {  // true: hidden or minimised; false: shown, restored or exposed again
  bool occluded = false;
  friend bool operator==(const Occluded&, const Occluded&) = default;
};
struct RedrawRequested {  // once per pass after the queued events, for a window that asked
  friend bool operator==(const RedrawRequested&, const RedrawRequested&) = default;
};
}  // namespace window_event

using WindowEvent = std::variant<window_event::CloseRequested, window_event::Resized, window_event::Focused,
                                 window_event::Occluded, window_event::RedrawRequested>;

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
