/*
 * Runs one frame of the in-match panels: empties `out`, makes the pen, then calls the panels in
 * turn. Rectangles flow forward between the steps: the top bar's goes to the cards and decides
 * where the side columns start, the item panel's goes to the overview, the deck's to the hint, and
 * the hint's and cards' to the notes. A step therefore cannot move ahead of one whose rectangle it
 * takes. Fleet, item and overview draw with `side`, a copy of the pen that may start lower; the
 * other steps use the whole-screen pen.
 */
#include "vey-client/src/play/ui/panels/panels.hpp"

#include <optional>

#include "vey-client/src/play/ui/columns.hpp"
#include "vey-client/src/play/ui/panels/cards.hpp"
#include "vey-client/src/play/ui/panels/controls.hpp"
#include "vey-client/src/play/ui/panels/deck.hpp"
#include "vey-client/src/play/ui/panels/fleet.hpp"
#include "vey-client/src/play/ui/panels/hint.hpp"
#include "vey-client/src/play/ui/panels/item.hpp"
#include "vey-client/src/play/ui/panels/notes_display.hpp"
#include "vey-client/src/play/ui/panels/overview.hpp"
#include "vey-client/src/play/ui/panels/pen.hpp"
#include "vey-client/src/play/ui/panels/top.hpp"
#include "vey-common/src/logging/log.hpp"

VEY_LOG_TARGET("vey_client::play::ui::panels");

namespace vey_client::play::ui::panels {

namespace {
using vey_common::logging::Level;
}  // namespace

void panels(pass::UiContext& context, const PanelsIn& in, PanelsOut& out) {
  out.clear();
  // A span's name is a literal of its call site, so each step opens its own.
  std::optional<Pen> made;
  {
    auto span = VEY_SPAN(Level::Trace, "ui.panels.pen");
    auto inside = span.enter();
    // An optional lets the pen outlive the span's scope. It is filled on every path, so the
    // dereference below holds; the same goes for `top`, `deck` and `hint`.
    made = frame_pen(context, in);
  }
  const Pen& pen = *made;
  {
    auto span = VEY_SPAN(Level::Trace, "ui.panels.glow");
    auto inside = span.enter();
    notes_display::glow(pen, in.pick_banner);
  }
  std::optional<Rect> top;
  {
    auto span = VEY_SPAN(Level::Trace, "ui.panels.top");
    auto inside = span.enter();
    top = top::show(pen, out, in);
  }
  // The side columns' pen: its screen starts under the top bar where the bar reaches into them.
  Pen side = pen;
  // Only `screen` moves: the copy keeps the clip, the pointer and the gated clicks of `pen`.
  if (columns::columns_under(pen.screen, *top)) side.screen.min.y = top->max.y;
  std::optional<Rect> cards;
  {
    auto span = VEY_SPAN(Level::Trace, "ui.panels.cards");
    auto inside = span.enter();
    cards = cards::show(pen, in, *top, out);
  }
  {
    auto span = VEY_SPAN(Level::Trace, "ui.panels.fleet");
    auto inside = span.enter();
    fleet::show(side, in, in.pick_banner, out);
  }
  // Unlike `top`, this is handed on without a dereference, since there may be no item panel.
  std::optional<Rect> item;
  {
    auto span = VEY_SPAN(Level::Trace, "ui.panels.item");
    auto inside = span.enter();
    item = panels::item::show(side, in, out);
  }
  {
    auto span = VEY_SPAN(Level::Trace, "ui.panels.overview");
    auto inside = span.enter();
    overview::show(side, in, in.pick_banner, item, out);
  }
  std::optional<Rect> deck;
  {
    auto span = VEY_SPAN(Level::Trace, "ui.panels.deck");
    auto inside = span.enter();
    deck = deck::show(pen, in, out);
  }
  std::optional<Rect> hint;
  {
    auto span = VEY_SPAN(Level::Trace, "ui.panels.hint");
    auto inside = span.enter();
    hint = hint::show(pen, in, *deck, out);
  }
  {
    auto span = VEY_SPAN(Level::Trace, "ui.panels.notes");
    auto inside = span.enter();
    notes_display::notes(pen, in, in.pick_banner, *hint, cards, out);
  }
  {
    auto span = VEY_SPAN(Level::Trace, "ui.panels.controls");
    auto inside = span.enter();
    controls::show(pen, in, out);
  }
  {
    auto span = VEY_SPAN(Level::Trace, "ui.panels.tips");
    auto inside = span.enter();
    notes_display::tips(pen, in, out);
  }
}

}  // namespace vey_client::play::ui::panels
