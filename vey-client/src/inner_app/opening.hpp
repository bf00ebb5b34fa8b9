#pragma once
// How the window app shows its window: the first frame is drawn while the window is hidden, so it
// never shows uncleared; a successor then takes the focus (started in the foreground) or asks for
// the player's attention; a first frame that was not drawn gets a second try at once.
//
//   VEY_TRY(open_window(launch.attempt, launch.foreground, sides, [&] { return app.draw(); }));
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
