/*
 * Paints whichever overlay `PaintState` holds as open, and nothing when there is none. A veil
 * covers the content, a panel with the overlay's title lies over it, and the close button clears
 * the open overlay again.
 */
#include "vey-client/src/play/screens/paint/overlays.hpp"

#include "vey-client/src/play/screens/kit.hpp"
#include "vey-client/src/play/ui/look.hpp"

namespace vey_client::play::screens::paint::overlays {

namespace {

using namespace kit;

constexpr Layer kOverlay{Order::Foreground, "screens overlay"};
constexpr Layer kOverlayGround{Order::Foreground, "screens overlay ground"};

std::string_view title_of(Overlay overlay) {
  switch (overlay) {
    case Overlay::Credits: return "credits";
    case Overlay::Feedback: return "feedback";
    case Overlay::Settings: break;
  }
  // Reached by `Settings`, whose case breaks out of the switch.
  return "settings";
}

}  // namespace

void show(UiContext& ui, PaintState& paint, const FrameContext& frame) {
  if (!paint.overlay) return;
  const Rect screen = content(ui);
  // Premultiplied black at 153 of 255, so 60 % opaque. The panel shares this layer and has to be
  // painted after the veil.
  ui.rect_fill(kOverlayGround, screen, 0, Premul{0, 0, 0, 153});
  const float cx = (screen.min.x + screen.max.x) / 2;
  const float cy = (screen.min.y + screen.max.y) / 2;
  const Rect panel{{cx - 300, cy - 200}, {cx + 300, cy + 200}};
  ui::look::paint_panel_on(ui, kOverlayGround, panel, kBlack);
  heading(ui, kOverlay, title_of(*paint.overlay), kMuted, {panel.min.x + 20, panel.min.y + 20});
  ui.begin_area("screens overlay", panel);
  const ButtonSpec close{widget_id("screens overlay close"), "✕", Rect{{panel.max.x - 44, panel.min.y + 12},
                                                                      {panel.max.x - 12, panel.min.y + 40}},
                         std::nullopt, 14, ButtonStyle::Plain};
  // Takes input unconditionally, since the overlay is what stands on top.
  if (button(paint, ui, kOverlay, close, std::nullopt, frame.keys.escape, true)) {
    paint.overlay.reset();
    // The capture ends with the overlay: left active, it would keep `modal()` true and the match
    // without its keys.
    paint.capture = Capture{};
  }
  ui.end_area();
}

}  // namespace vey_client::play::screens::paint::overlays
