#pragma once
// The open overlay over any screen: the veil that closes it on a click, the dimmed screen, the
// panel with its title and "✕", and the body of the overlay that was open when the frame began.
// Painted once a frame after the screen; changes the game only through `acts` and `paint`.
//
//   overlays::show(ui, paint, frame, acts);          // nothing when no overlay is open
//
// Main thread only.
#include <cstddef>

#include "vey-client/src/play/screens/acts.hpp"
#include "vey-client/src/play/screens/frame_context.hpp"
#include "vey-client/src/play/screens/paint_state.hpp"

namespace vey_client::play::screens::overlays {

// The overlay's name, upper-cased as its title.
[[nodiscard]] std::string_view name(Overlay overlay);

// The panel's preferred size in points; the credits' grows with their works (86 each over 220, at
// most 640 high).
[[nodiscard]] ui::pass::Vec2 preferred(Overlay overlay, std::size_t works);

// The panel over `screen`: each axis the preferred length, or the screen's less 80 when that is
// smaller (never below 0), centred on the screen.
[[nodiscard]] Rect panel_of(Rect screen, ui::pass::Vec2 preferred);

void show(UiContext& ui, PaintState& paint, const FrameContext& frame, ScreenActs& acts);

}  // namespace vey_client::play::screens::overlays
