#pragma once
// What one in-match frame hands out: the label request for the GPU label layout, the overlays
// when they changed since those last handed out, the camera pose the frame's view opens with, and
// what the system cursor should do.
//
//   const frame::UiOut out = ui.frame(context, in);
//   if (out.overlays) gpu.set_overlays(scene, *out.overlays);
//   cursor.apply(window, out.cursor);
#include <optional>

#include "vey-client/src/play/ui/cursor_request.hpp"
#include "vey-render/src/face/records.hpp"
#include "vey-render/src/face/ui.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::ui::frame {

struct UiOut {
  vey_render::labels::LabelFrame labels;
  std::optional<vey_render::overlay::Overlays> overlays;  // none: unchanged
  vey_render::view::CameraPose pose;
  CursorRequest cursor;
};

}  // namespace vey_client::play::ui::frame
