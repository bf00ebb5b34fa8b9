#pragma once
// The shapes every in-match panel, label and screen shares: the panel with its two cut corners,
// the health rows of ten segments and the two bars (their words are the kit's, ui/kit.hpp). Each
// paints through the UI facade on the layer it is given and keeps nothing.
//
//   look::paint_panel_on(ui, layer, rect, palette::kPanelFill);
//   look::health(ui, layer, {{x, y}, {x + 118, y + 12}}, shield, hull);
//
// Colours are premultiplied, as the facade takes them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/pass/context.hpp"

namespace vey_client::play::ui::look {

using pass::Layer;
using pass::Premul;
using pass::Rect;
using pass::UiContext;

// How far the panel's top-left and bottom-right corners are cut, at 45°.
inline constexpr float kPanelCut = 10.0f;

// The panel shape filled with `fill`, edged, and lit along its top edge.
void paint_panel_on(UiContext& ui, Layer layer, Rect rect, Premul fill);

// Two rows of ten segments, the shield's above the hull's, each lit for its fraction (rounded up
// to a tenth: any damage still shows a segment; clamped to 0–1).
void health(UiContext& ui, Layer layer, Rect rect, float shield, float hull);
// The segments of a row lit for `fraction`: ⌈fraction × 10⌉ within 0 to 10, none for not a number.
[[nodiscard]] std::uint8_t lit_segments(float fraction);

// A bar's fill and colour.
struct Bar {
  float fraction;
  Premul colour;
};
// Two bars one above the other, `gap` apart, each over a dark background of the full width.
void two_bars(UiContext& ui, Layer layer, Rect rect, float gap, Bar a, Bar b);

}  // namespace vey_client::play::ui::look
