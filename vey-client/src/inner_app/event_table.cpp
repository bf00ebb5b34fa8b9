/*
 * Turns one window event into calls on the given sides and a Step. Resizes and a regained image
 * ask for a redraw directly, while a redraw asks for its successor through the paced side, so
 * drawing keeps itself going.
 */
#include "vey-client/src/inner_app/event_table.hpp"

#include "vey-common/src/error/try.hpp"

namespace vey_client::inner_app {

namespace window_event = os::event_loop::window_event;

std::expected<Step, InnerAppFailure> on_window_event(const os::event_loop::WindowEvent& event,
                                                     const EventSides& sides) {
  if (std::holds_alternative<window_event::CloseRequested>(event)) return Step::Quit;
  if (const auto* resized = std::get_if<window_event::Resized>(&event)) {
    sides.configure(resized->width, resized->height);
    if (resized->width != 0 && resized->height != 0) sides.request_redraw();
  } else if (const auto* occluded = std::get_if<window_event::Occluded>(&event)) {
    if (!occluded->occluded) {
      sides.image_lost();
      sides.request_redraw();
    }
  } else if (std::holds_alternative<window_event::RedrawRequested>(event)) {
    const vey_render::gpu::Frame frame = VEY_TRY(sides.frame());
    if (sides.quit_asked()) return Step::Quit;
    const auto* skipped = std::get_if<vey_render::gpu::Skipped>(&frame);
    // A skip without `retry` asks for nothing, so this function starts no further redraw until a
    // resize or the end of an occlusion does.
    if (skipped == nullptr || skipped->retry) sides.paced_redraw();
  }
  return Step::Continue;
}

}  // namespace vey_client::inner_app
