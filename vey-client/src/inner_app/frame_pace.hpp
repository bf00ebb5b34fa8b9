#pragma once
// The pace of redraws after a frame. Where present waits for the display (vsync), a frame already
// takes a refresh and the next one may begin at once. Where it does not wait (Xvfb, a compositor
// without vsync), frames would follow each other as fast as they are drawn, each a core's worth of
// work that the display never shows: the next frame then waits for its refresh slot.
//
//   FramePace pace;
//   window.request_redraw_at(pace.next(frame_began, refresh_interval(window.refresh_rate())));
//
// The slots follow each other by a refresh from the first frame's start, so a wake that comes a
// little late (the loop sleeps in whole milliseconds) costs no frame over a second. A frame that
// begins a whole refresh or more after its slot (a slow frame, a present that waited, a pause
// without frames) starts the slots afresh from its own start.
//
// Pacing alone leaves a static menu on lavapipe at about 0.4–0.8 of a core (a 1280 × 800 frame of
// the UI alone costs the driver 13–25 ms of CPU): a paced frame whose picture the window shows
// already (the same UI draw data and size, and no view or views that stood still: vey-render's
// gpu/still_views.hpp) is left undrawn by the renderer, which keeps the last image
// (gpu/shown_picture.hpp); the UI pass still runs at the pace. The lobby's field view under its
// panels settles 10 s after its last change (the exposure's adaptation), then idles like a menu:
// 0.93 → 0.06 of a core.
#include <chrono>
#include <optional>

#include "vey-client/src/os/event_loop/events.hpp"

namespace vey_client::inner_app {

using Instant = os::event_loop::Instant;
using Duration = os::event_loop::Clock::duration;

// The frames a second when the display does not tell its refresh rate.
inline constexpr int kUnknownRefreshHz = 60;

// One refresh of a display of `hz` hertz; a rate ≤ 0 (unknown) counts as `kUnknownRefreshHz`.
[[nodiscard]] Duration refresh_interval(int hz) noexcept;

class FramePace {
 public:
  // The earliest start of the frame after one that began at `began`, at one frame each `interval`.
  // An instant already past means at once.
  [[nodiscard]] Instant next(Instant began, Duration interval) noexcept;

 private:
  std::optional<Instant> slot_;  // the slot of the frame that began last
};

}  // namespace vey_client::inner_app
