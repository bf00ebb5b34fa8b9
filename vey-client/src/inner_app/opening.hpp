#pragma once
// How the window app shows its window: the first frame is drawn while the window is hidden, so it
// never shows uncleared; a successor then takes the focus (started in the foreground) or asks for
// the player's attention; a first frame that was not drawn gets a second try at once.
//
//   VEY_TRY(open_window(launch.attempt, launch.foreground, sides, [&] { return app.draw(); }));
//
// FIXME: where no window manager runs (the end-to-end runs' and benches' Xvfb, a bare X session),
// the show of a full-screen window holds the main thread 100 ms: SDL 2.26 waits that long for a
// manager to apply the full screen (a bare SDL program on Xvfb: 102 ms; windowed, 0.1 ms). No
// picture is late for it, the hidden first frame's being one nobody sees, so the first-start bench
// counts it apart (`show_ms`), but input waits meanwhile. Showing the window between the first
// frame's submission and its present would put the wait beside that frame's drawing; not tried.
#include <cstdint>
#include <expected>
#include <functional>

#include "vey-client/src/inner_app/inner_app.hpp"

namespace vey_client::inner_app {

struct WindowSides {
  std::function<void()> show;
  std::function<void()> focus;
  std::function<void()> request_attention;  // informational, not critical
  std::function<void()> request_redraw;
};

// `frame` draws one frame: true when it was drawn. A failed frame ends the opening with the
// window as it is (hidden, for the first).
[[nodiscard]] std::expected<void, InnerAppFailure> open_window(
    std::uint32_t attempt, bool foreground, const WindowSides& sides,
    const std::function<std::expected<bool, InnerAppFailure>()>& frame);

}  // namespace vey_client::inner_app
