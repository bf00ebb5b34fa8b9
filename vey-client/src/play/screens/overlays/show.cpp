#include "vey-client/src/play/screens/overlays/show.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "vey-client/src/play/screens/kit.hpp"
#include "vey-client/src/play/screens/overlays/credits.hpp"
#include "vey-client/src/play/screens/overlays/feedback.hpp"
#include "vey-client/src/play/screens/overlays/keys.hpp"
#include "vey-client/src/play/screens/overlays/look.hpp"
#include "vey-client/src/play/screens/overlays/settings.hpp"
#include "vey-client/src/play/ui/casing.hpp"
#include "vey-client/src/play/ui/look.hpp"
#include "vey-client/src/play/ui/palette.hpp"

namespace vey_client::play::screens::overlays {

namespace {

using namespace kit;

constexpr float kMargin = 80;  // of the screen left around a panel that would not fit

float axis(float preferred, float room) {
  const float fitted = std::min(preferred, room - kMargin);
  if (std::isnan(fitted)) return preferred;
  // A window smaller than the margin leaves an empty panel, never one turned inside out.
  return std::max(fitted, 0.0f);
}

}  // namespace

std::string_view name(Overlay overlay) {
  switch (overlay) {
    case Overlay::Credits: return "credits";
    case Overlay::Feedback: return "feedback";
    case Overlay::Settings: break;
  }
  return "settings";
}

Vec2 preferred(Overlay overlay, std::size_t works) {
  switch (overlay) {
    case Overlay::Credits: return {720, std::min(86.0f * static_cast<float>(works) + 220.0f, 640.0f)};
    case Overlay::Feedback: return {560, 450};
    case Overlay::Settings: break;
  }
  return {600, 720};
}

Rect panel_of(Rect screen, Vec2 want) {
  const float w = axis(want.x, screen.max.x - screen.min.x);
  const float h = axis(want.y, screen.max.y - screen.min.y);
  const float cx = (screen.min.x + screen.max.x) / 2;
  const float cy = (screen.min.y + screen.max.y) / 2;
  return Rect{{cx - w / 2, cy - h / 2}, {cx + w / 2, cy + h / 2}};
}

void show(UiContext& ui, PaintState& paint, const FrameContext& frame, ScreenActs& acts) {
  // The click that opened the overlay this frame is the opening button's, not the veil's.
  const bool opened_now = std::exchange(paint.just_opened, false);
  if (!paint.overlay) return;
  if (opened_now) ui.drop_focus();
  const Overlay open = *paint.overlay;
  const Rect screen = content(ui);
  const std::size_t works = frame.credits != nullptr ? frame.credits->works.size() : 0;
  const Rect panel = panel_of(screen, preferred(open, works));
  // While a key is captured, Escape is the capture's.
  const bool escape = !paint.capture.active() && frame.keys.escape;

  ui.begin_front_area("screens overlay", screen);
  if (!opened_now && ground_clicked(ui, screen, panel)) {
    if (!paint.capture.active()) {
      paint.overlay.reset();
      ui.end_area();
      return;
    }
    // While a key is captured a click outside ends only the capture.
    const Capture previous = paint.capture;
    paint.capture = Capture{};
    end_capture(ui, previous);
  }
  ui.rect_fill(kLayer, screen, 0, palette::kShade);
  ui::look::paint_panel_on(ui, kLayer, panel, palette::kBlack);

  const ui::UpperCased title(name(open));
  Pen::on_screen(ui, kLayer).say_tracked(Anchor::kTopLeft, title.text(), TextStyle{Family::Rajdhani700, 18, palette::kText, 0}, 0.18f, {panel.min.x + 20, panel.min.y + 18});

  const ButtonSpec close{widget_id("screens overlay close"), "✕",
                         Rect{{panel.max.x - 38, panel.min.y + 14}, {panel.max.x - 14, panel.min.y + 38}},
                         std::nullopt, 13, ButtonStyle::Plain};
  if (button(paint, ui, kLayer, close, std::nullopt, escape, true)) {
    paint.overlay.reset();
    const Capture previous = paint.capture;
    paint.capture = Capture{};
    end_capture(ui, previous);
  }

  // The body of the overlay open at the frame's start, also when it closed just now.
  const Rect body{{panel.min.x + 20, panel.min.y + 54},
                  {std::max(panel.max.x - 20, panel.min.x + 20), std::max(panel.max.y - 20, panel.min.y + 54)}};
  switch (open) {
    case Overlay::Credits:
      if (frame.credits != nullptr) credits(ui, *frame.credits, body);
      break;
    case Overlay::Feedback: feedback(ui, paint, body, acts); break;
    case Overlay::Settings: settings(ui, paint, frame, body, acts); break;
  }
  ui.end_area();
}

}  // namespace vey_client::play::screens::overlays
