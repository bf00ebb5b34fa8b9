#include "vey-client/src/play/ui/panels/pen.hpp"

#include "vey-client/src/play/ui/look.hpp"

namespace vey_client::play::ui::panels {

Pen Pen::make(pass::UiContext& context, const PanelsIn& in) {
  const pass::Released read = context.released();
  // Panels are no toolkit windows: a pointer over one leaves the gate open, one over a menu or an
  // overlay closes it.
  const bool gate = !in.ui.radial && (!read.pointer || !context.layer_under(*read.pointer));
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

Rect Pen::write(Anchor anchor, std::span<const TextRun> runs, Vec2 at) const {
  const pass::Galley galley = context->lay_out(runs, std::nullopt);
  const auto start = [](Align align, float p, float size) {
    return align == Align::Start ? p : align == Align::Centre ? p - size / 2 : p - size;
  };
  const Vec2 corner{start(anchor.x, at.x, galley.size.x), start(anchor.y, at.y, galley.size.y)};
  bool any = false;
  for (const TextRun& run : runs) any = any || !run.text.empty();
  if (any) {
    cut_layer();
    context->text(layer, corner, runs, std::nullopt);
  }
  return Rect{corner, {corner.x + galley.size.x, corner.y + galley.size.y}};
}

Rect Pen::say(Anchor anchor, std::string_view text, Font font, Premul colour, Vec2 at) const {
  const TextRun run{text, pass::TextStyle{font.family, font.size, colour, 0.0f}};
  return write(anchor, {&run, 1}, at);
}

Rect Pen::heading_in(std::string_view text, Premul colour, Vec2 at) const {
  const look::Heading heading = look::heading(text);
  TextRun run = heading.run();
  run.style.colour = colour;
  return write(Anchor::kTopLeft, {&run, 1}, at);
}

void Pen::row(Rect r, std::optional<Premul> outline) const {
  if (pointed(r)) {
    cut_layer();
    context->rect_fill(layer, r, 0.0f, kHoverFill);
  }
  if (outline) {
    cut_layer();
    context->rect_stroke(layer, r, 0.0f, pass::Stroke{1.0f, *outline});
  }
}

void Pen::tip(PanelsOut& out, Rect r, std::string text) const { out.tips.emplace_back(cut(r, clip), std::move(text)); }

}  // namespace vey_client::play::ui::panels
