#include "vey-client/src/play/ui/panels/pen.hpp"

#include <algorithm>

#include "vey-client/src/play/ui/casing.hpp"
#include "vey-client/src/play/ui/look.hpp"
#include "vey-client/src/play/ui/palette.hpp"

namespace vey_client::play::ui::panels {

Pen Pen::make(pass::UiContext& context, const PanelsIn& in) {
  const pass::Released read = context.released();
  // Panels are no toolkit windows: a pointer over one leaves the gate open, one over a menu or an
  // overlay closes it.
  const bool gate = !in.ui.hover.radial && (!read.pointer || !context.layer_under(*read.pointer));
  Pen pen;
  pen.context = &context;
  pen.screen = Rect{{0, 0}, context.screen()};
  pen.clip = pen.screen;
  pen.pointer = read.pointer;
  pen.clicked = read.primary && in.primary_press_on_ui && gate;
  pen.double_clicked = read.primary_double && in.primary_press_on_ui && gate;
  pen.secondary_clicked = read.secondary && in.secondary_press_on_ui && gate;
  return pen;
}

Pen Pen::on(pass::Order order, std::string_view name) const {
  Pen moved = *this;
  moved.layer = Layer{order, name};
  moved.clip = screen;
  return moved;
}

Pen Pen::clipped(Rect r) const {
  Pen cut_pen = *this;
  cut_pen.clip = cut(r, clip);
  return cut_pen;
}

namespace {

float pen_share(Align align) { return align == Align::Start ? 0.0f : align == Align::Centre ? 0.5f : 1.0f; }

bool pen_any_text(std::span<const TextRun> runs) {
  return std::ranges::any_of(runs, [](const TextRun& run) { return !run.text.empty(); });
}

}  // namespace

Rect Pen::write_measured(Anchor anchor, std::span<const TextRun> runs, Vec2 at, Vec2 size) const {
  const Vec2 corner{at.x - pen_share(anchor.x) * size.x, at.y - pen_share(anchor.y) * size.y};
  if (pen_any_text(runs)) {
    cut_layer();
    context->text(layer, corner, runs, std::nullopt);
  }
  return Rect{corner, {corner.x + size.x, corner.y + size.y}};
}

Rect Pen::write(Anchor anchor, std::span<const TextRun> runs, Vec2 at) const {
  const pass::TextAnchor by{pen_share(anchor.x), pen_share(anchor.y)};
  pass::PlacedText placed;
  if (pen_any_text(runs)) {
    // Laid out once: the facade places the galley by its anchor as it paints it.
    cut_layer();
    placed = context->text_anchored(layer, at, by, runs, std::nullopt);
  } else {
    const pass::Galley galley = context->lay_out(runs, std::nullopt);
    placed = {{at.x - by.x * galley.size.x, at.y - by.y * galley.size.y}, galley};
  }
  const Vec2 corner = placed.corner;
  return Rect{corner, {corner.x + placed.galley.size.x, corner.y + placed.galley.size.y}};
}

Rect Pen::say(Anchor anchor, std::string_view text, Font font, Premul colour, Vec2 at) const {
  const TextRun run{text, pass::TextStyle{font.family, font.size, colour, 0.0f}};
  return write(anchor, {&run, 1}, at);
}

Rect Pen::heading_in(std::string_view text, Premul colour, Vec2 at) const {
  const UpperCased raised(text);
  TextRun run{raised.text(), look::kHeadingStyle};
  run.style.colour = colour;
  return write(Anchor::kTopLeft, {&run, 1}, at);
}

void Pen::row(Rect r, std::optional<Premul> outline) const {
  if (pointed(r)) {
    cut_layer();
    context->rect_fill(layer, r, 0.0f, palette::kHover);
  }
  if (outline) {
    cut_layer();
    context->rect_stroke(layer, r, 0.0f, pass::Stroke{1.0f, *outline});
  }
}

void Pen::tip(PanelsOut& out, Rect r, std::string_view text) const { out.tip(cut(r, clip), text); }

}  // namespace vey_client::play::ui::panels
