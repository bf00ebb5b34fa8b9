/*
 * Builds the shared shapes from plain rectangles, one convex polygon and lines, with sizes worked
 * out from the rectangle the caller gives. Fractions are clamped before they become a width or a
 * segment count, so a bad value cannot paint outside its bar or row. Backgrounds go in before what
 * lies over them, so the order of calls matters.
 */
#include "vey-client/src/play/ui/look.hpp"
#include "vey-client/src/play/ui/palette.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace vey_client::play::ui::look {

namespace {

using pass::Vec2;

constexpr int kHealthSegments = 10;
constexpr float kHealthGap = 2.0f;  // between segments and between the two rows
constexpr pass::Stroke kPanelEdgeStroke{1.0f, palette::kOutline};
constexpr pass::Stroke kPanelTopStroke{1.0f, palette::kTopLine};

// 0 to 1, and 0 for not a number.
float unit_fraction(float fraction) { return std::fmin(std::fmax(fraction, 0.0f), 1.0f); }

// Unlit segments are painted too, so the row keeps its full width at any fraction.
void segment_row(UiContext& ui, Layer layer, Vec2 at, Vec2 segment, Premul lit, float fraction) {
  const std::uint8_t on = lit_segments(fraction);
  for (int i = 0; i < kHealthSegments; ++i) {
    const float x = at.x + static_cast<float>(i) * (segment.x + kHealthGap);
    ui.rect_fill(layer, Rect{{x, at.y}, {x + segment.x, at.y + segment.y}}, 0.0f, i < on ? lit : palette::kUnlit);
  }
}

// The full-width track comes first and the coloured part covers it from the left.
void paint_bar(UiContext& ui, Layer layer, Vec2 at, float width, float height, Bar b) {
  ui.rect_fill(layer, Rect{at, {at.x + width, at.y + height}}, 0.0f, palette::kUnlit);
  ui.rect_fill(layer, Rect{at, {at.x + unit_fraction(b.fraction) * width, at.y + height}}, 0.0f, b.colour);
}

}  // namespace

void paint_panel_on(UiContext& ui, Layer layer, Rect rect, Premul fill) {
  // Clockwise from the top edge's left end. The first two points must stay the top edge, since the
  // lit line below is drawn between them.
  const std::array<Vec2, 6> shape{Vec2{rect.min.x + kPanelCut, rect.min.y}, Vec2{rect.max.x, rect.min.y},
                                  Vec2{rect.max.x, rect.max.y - kPanelCut}, Vec2{rect.max.x - kPanelCut, rect.max.y},
                                  Vec2{rect.min.x, rect.max.y},             Vec2{rect.min.x, rect.min.y + kPanelCut}};
  ui.convex_fill(layer, shape, fill);
  ui.polyline(layer, shape, true, kPanelEdgeStroke);
  ui.line(layer, shape[0], shape[1], kPanelTopStroke);
}

// Rounding up makes 0.01 light one segment; 1.5 is clamped and lights ten.
std::uint8_t lit_segments(float fraction) {
  return static_cast<std::uint8_t>(std::ceil(unit_fraction(fraction) * static_cast<float>(kHealthSegments)));
}

// A rectangle of 118 by 12 gives rows 5 high, (12 - 2) / 2, and segments 10 wide, (118 - 9 × 2) /
// 10.
void health(UiContext& ui, Layer layer, Rect rect, float shield, float hull) {
  const float row = (rect.max.y - rect.min.y - kHealthGap) / 2.0f;
  const float width = (rect.max.x - rect.min.x - kHealthGap * (kHealthSegments - 1)) / kHealthSegments;
  segment_row(ui, layer, rect.min, {width, row}, palette::kShield, shield);
  segment_row(ui, layer, {rect.min.x, rect.min.y + row + kHealthGap}, {width, row}, palette::kText, hull);
}

void two_bars(UiContext& ui, Layer layer, Rect rect, float gap, Bar a, Bar b) {
  const float height = (rect.max.y - rect.min.y - gap) / 2.0f;
  const float width = rect.max.x - rect.min.x;
  paint_bar(ui, layer, rect.min, width, height, a);
  paint_bar(ui, layer, {rect.min.x, rect.min.y + height + gap}, width, height, b);
}

}  // namespace vey_client::play::ui::look
