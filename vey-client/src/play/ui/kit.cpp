/*
 * Builds each word, badge, row and tip of the UI from a few calls to the context that a pen points
 * at. `say`, `say_tracked` and `heading` each make a single run and pass it to `write`, which lays
 * it out, paints it and gives its box; `tag` and `tip_under` measure first because their frame
 * depends on the text's size. `on_screen`, `on` and `clipped` give pens by value, so the clip,
 * layer and pointer travel with each copy. Painting on the pen's own layer goes through
 * `cut_layer` first, because the clip belongs to the layer and another pen may have changed it.
 */
#include "vey-client/src/play/ui/kit.hpp"

#include <algorithm>

#include "vey-client/src/play/ui/casing.hpp"

namespace vey_client::play::ui {

namespace {

using pass::Rect;
using pass::TextRun;
using pass::Vec2;

// One run with text is enough; an empty span counts as no text.
bool kit_any_text(std::span<const TextRun> runs) {
  return std::ranges::any_of(runs, [](const TextRun& run) { return !run.text.empty(); });
}

}  // namespace

Pen Pen::on_screen(pass::UiContext& context, pass::Layer layer) {
  Pen pen;
  pen.context = &context;
  pen.layer = layer;
  pen.screen = Rect{{0, 0}, context.screen()};
  pen.clip = pen.screen;
  // The member's default is true, so it has to be turned off here; `clip` is still used for
  // pointer tests.
  pen.cuts = false;
  pen.pointer = context.pointer();
  return pen;
}

Pen Pen::on(pass::Order order, std::string_view name) const {
  Pen moved = *this;
  moved.layer = pass::Layer{order, name};
  // The cut made for the old layer is dropped, but `cuts` is copied, so a cutting pen sets the new
  // layer's clip as well.
  moved.clip = screen;
  return moved;
}

Pen Pen::clipped(Rect r) const {
  Pen cut_pen = *this;
  // Starts from the present clip, so nested calls add up instead of replacing one another.
  cut_pen.clip = panels::cut(r, clip);
  return cut_pen;
}

Rect Pen::write_measured(Anchor anchor, std::span<const TextRun> runs, Vec2 at, Vec2 size) const {
  // The box comes from `size` alone and the text is painted at its corner, so a size that is not
  // the runs' own puts the text out of its anchor.
  const Rect box = pass::placed(anchor, at, size);
  if (kit_any_text(runs)) {
    cut_layer();
    context->text(layer, box.min, runs, std::nullopt);
  }
  return box;
}

Rect Pen::write(Anchor anchor, std::span<const TextRun> runs, Vec2 at) const {
  // Runs without text are still laid out, as the caller may place its next line by the box; the
  // layer's clip is left alone.
  if (!kit_any_text(runs)) return pass::placed(anchor, at, context->lay_out(runs, std::nullopt).size);
  // Laid out once: the facade places the galley by its anchor as it paints it.
  cut_layer();
  const pass::PlacedText painted = context->text_anchored(layer, at, anchor, runs, std::nullopt);
  return Rect{painted.corner, {painted.corner.x + painted.galley.size.x, painted.corner.y + painted.galley.size.y}};
}

Rect Pen::say(Anchor anchor, std::string_view text, Font font, pass::Premul colour, Vec2 at) const {
  const TextRun run{text, pass::TextStyle{font.family, font.size, colour, 0.0f}};
  return write(anchor, {&run, 1}, at);
}

Rect Pen::say_tracked(Anchor anchor, std::string_view text, pass::TextStyle style, float tracking, Vec2 at) const {
  // Replaces any spacing the style came with: a tracking of 0.2 at size 20 gives 4 points.
  style.spacing = tracking * style.size;
  const TextRun run{text, style};
  return write(anchor, {&run, 1}, at);
}

Rect Pen::wrapped(std::string_view text, pass::TextStyle style, Vec2 top_left, float width) const {
  const TextRun run{text, style};
  pass::Galley galley;
  // The empty text is measured with the same width but not painted, so the returned box is made
  // the same way in both cases.
  if (text.empty()) {
    galley = context->lay_out({&run, 1}, width);
  } else {
    cut_layer();
    galley = context->text_anchored(layer, top_left, Anchor::kTopLeft, {&run, 1}, width).galley;
  }
  return Rect{top_left, {top_left.x + galley.size.x, top_left.y + galley.size.y}};
}

Rect Pen::heading(std::string_view text, pass::Premul colour, Vec2 at) const {
  // Held in a local so that a view of the upper-cased text stays good until `write` returns.
  const UpperCased upper(text);
  TextRun run{upper.text(), kHeadingStyle};
  run.style.colour = colour;
  return write(Anchor::kTopLeft, {&run, 1}, at);
}

Vec2 Pen::heading_size(std::string_view text) const {
  // Must use the same casing and style as `heading`, or the measured size would not fit what is
  // painted.
  const UpperCased upper(text);
  const TextRun run{upper.text(), kHeadingStyle};
  return context->lay_out({&run, 1}, std::nullopt).size;
}

Rect Pen::tag(std::string_view text, Font font, pass::Premul colour, Vec2 at) const {
  const TextRun run{text, pass::TextStyle{font.family, font.size, colour, 0}};
  const Vec2 s = context->lay_out({&run, 1}, std::nullopt).size;
  // A 30 by 14 text at (100, 50) gets the box (100, 42) to (140, 58), and its words start at (105,
  // 43).
  const Rect box{{at.x, at.y - (s.y + 2) / 2}, {at.x + s.x + 10, at.y + (s.y + 2) / 2}};
  cut_layer();
  context->rect_stroke(layer, box, 0, pass::Stroke{1, colour});
  context->text(layer, {box.min.x + 5, box.min.y + 1}, {&run, 1}, std::nullopt);
  return box;
}

void Pen::row(Rect r, std::optional<pass::Premul> outline) const {
  // The fill comes before the outline, which would otherwise be painted over.
  if (pointed(r)) {
    cut_layer();
    context->rect_fill(layer, r, 0.0f, palette::kHover);
  }
  if (outline) {
    cut_layer();
    context->rect_stroke(layer, r, 0.0f, pass::Stroke{1.0f, *outline});
  }
}

// Cutting the area first keeps the part of `r` outside the clip from showing the tip.
void Pen::tip(panels::PanelsOut& out, Rect r, std::string_view text) const { out.tip(panels::cut(r, clip), text); }

void Pen::tip_under(Rect r, std::string_view text) const {
  const TextRun run{text, pass::TextStyle{pass::Family::Rajdhani500, 13, palette::kText, 0}};
  const Vec2 s = context->lay_out({&run, 1}, std::nullopt).size;
  // Six points of room on each side: an 88 by 14 text under a button spanning x 100 to 200 with
  // its bottom at 50 gets the box (100, 56) to (200, 82).
  const float w = s.x + 12;
  const float h = s.y + 12;
  const float left = (r.min.x + r.max.x) / 2 - w / 2;
  const Rect box{{left, r.max.y + 6}, {left + w, r.max.y + 6 + h}};
  // Drawn on the tips' own layer without the pen's clip, so a button near the edge of a panel does
  // not have its tip cut to that panel.
  context->rect_fill(kRefusalTipLayer, box, 0, palette::kTipFill);
  context->rect_stroke(kRefusalTipLayer, box, 0, pass::Stroke{1, palette::kAlarm});
  context->text(kRefusalTipLayer, {box.min.x + 6, box.min.y + 6}, {&run, 1}, std::nullopt);
}

}  // namespace vey_client::play::ui
