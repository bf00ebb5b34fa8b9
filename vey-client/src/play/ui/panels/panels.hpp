#pragma once
// The panel pass: once a frame, inside `Ui`'s frame, every in-match panel draws in a fixed order
// through the frame's pen and reports its rectangles, rows, tips and click acts.
//
//   panels::panels(context, in, out);   // `out` is cleared first; its lists keep their room
//
// The steps, each in its span "ui.panels.<step>": pen, glow, top, cards, fleet, item, overview,
// deck, hint, notes, controls, tips. Later steps draw over earlier ones on the same layer, so the
// notes draw over the deck and hint, and the tips over everything.
#include "vey-client/src/play/ui/panels/records.hpp"
#include "vey-client/src/play/ui/pass/context.hpp"

namespace vey_client::play::ui::panels {

// The spans of the steps, in order.
inline constexpr std::array<std::string_view, 12> kStepSpans = {
    "ui.panels.pen",  "ui.panels.glow",     "ui.panels.top",  "ui.panels.cards", "ui.panels.fleet",    "ui.panels.item",
    "ui.panels.overview", "ui.panels.deck", "ui.panels.hint", "ui.panels.notes", "ui.panels.controls", "ui.panels.tips"};

void panels(pass::UiContext& context, const PanelsIn& in, PanelsOut& out);

}  // namespace vey_client::play::ui::panels
