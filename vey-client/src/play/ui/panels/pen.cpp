#include "vey-client/src/play/ui/panels/pen.hpp"

namespace vey_client::play::ui::panels {

Pen frame_pen(pass::UiContext& context, const PanelsIn& in) {
  const pass::Released read = context.released();
  // Panels are no toolkit windows: a pointer over one leaves the gate open, one over a menu or an
  // overlay closes it.
  const bool gate = !in.ui.hover.radial && (!read.pointer || !context.layer_under(*read.pointer));
  Pen pen;
  pen.context = &context;
  pen.layer = kPanelsLayer;
  pen.screen = Rect{{0, 0}, context.screen()};
  pen.clip = pen.screen;
  pen.pointer = read.pointer;
  pen.clicked = read.primary && in.primary_press_on_ui && gate;
  pen.double_clicked = read.primary_double && in.primary_press_on_ui && gate;
  pen.secondary_clicked = read.secondary && in.secondary_press_on_ui && gate;
  return pen;
}

}  // namespace vey_client::play::ui::panels
