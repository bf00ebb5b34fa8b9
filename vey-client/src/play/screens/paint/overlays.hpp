#pragma once
// The open overlay over any screen.
// FIXME: until the settings, credits and feedback overlays are built, only their frame is painted:
// a veil, the panel with the overlay's title, and "✕" (or Escape) to close it.
#include "vey-client/src/play/screens/frame_context.hpp"
#include "vey-client/src/play/screens/paint_state.hpp"

namespace vey_client::play::screens::paint::overlays {

void show(UiContext& ui, PaintState& paint, const FrameContext& frame);

}  // namespace vey_client::play::screens::paint::overlays
