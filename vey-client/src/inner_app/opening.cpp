/*
 * Runs the steps of opening a window in a fixed order through callbacks; a failed frame returns at
 * once and skips the steps after it.
 */
#include "vey-client/src/inner_app/opening.hpp"

#include "vey-common/src/error/try.hpp"

namespace vey_client::inner_app {

std::expected<void, InnerAppFailure> open_window(std::uint32_t attempt, bool foreground, const WindowSides& sides,
                                                 const std::function<std::expected<bool, InnerAppFailure>()>& frame) {
  const bool first_drawn = VEY_TRY(frame());
  sides.show();
  if (attempt != 1) {
    if (foreground) {
      sides.focus();
    } else {
      sides.request_attention();
    }
  }
  // A second miss is no error: the redraw requested below gives another chance.
  if (!first_drawn) (void)VEY_TRY(frame());
  sides.request_redraw();
  return {};
}

}  // namespace vey_client::inner_app
