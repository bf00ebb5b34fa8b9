#pragma once
// What a window event does to the window app, apart from the UI input it carries: the GPU learns
// new sizes, a redraw draws a frame, and the next redraw is asked only when drawing can go on, at
// the display's pace after a frame (frame_pace.hpp), at once otherwise.
//
//   EventSides sides{.configure = …, .request_redraw = …, .image_lost = …, .paced_redraw = …, .frame = …,
//                    .quit_asked = …};
//   auto step = VEY_TRY(on_window_event(event, sides));
//
// | event                 | effect                                              | result          |
// |-----------------------|-----------------------------------------------------|-----------------|
// | resized to w × h      | configure w × h; a redraw when both sides are > 0   | Continue        |
// | close requested       | none                                                | Quit            |
// | occluded (false)      | the image lost, a redraw                            | Continue        |
// | redraw requested      | a frame; Quit when the player quit in it (no redraw),| Quit, Continue |
// |                       | else a paced redraw when drawn or when the skip asks |                 |
// |                       | one                                                 |                 |
// | any other             | none                                                | Continue        |
#include <cstdint>
#include <expected>
#include <functional>

#include "vey-client/src/inner_app/inner_app.hpp"
#include "vey-render/src/face/frame.hpp"

namespace vey_client::inner_app {

struct EventSides {
  std::function<void(std::uint32_t width, std::uint32_t height)> configure;
  std::function<void()> request_redraw;
  // The window lost its image: the next frame is drawn even when its picture did not change.
  std::function<void()> image_lost;
  // The redraw after a frame, at the display's pace.
  std::function<void()> paced_redraw;
  std::function<std::expected<vey_render::gpu::Frame, InnerAppFailure>()> frame;
  // Read after a frame: the player chose to quit during it.
  std::function<bool()> quit_asked;
};

// A failed frame is given back as it is.
[[nodiscard]] std::expected<Step, InnerAppFailure> on_window_event(const os::event_loop::WindowEvent& event,
                                                                   const EventSides& sides);

}  // namespace vey_client::inner_app
