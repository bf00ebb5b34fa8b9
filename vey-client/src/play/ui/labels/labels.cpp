/*
 * Runs the label kinds one after another over a single `Out`, then moves its lists back into the
 * caller's room. The order matters: the taken rectangles build up during the pass, so boxes placed
 * by an earlier kind are already there for a later one.
 */
#include "vey-client/src/play/ui/labels/labels.hpp"

#include "vey-client/src/play/ui/labels/figures.hpp"
#include "vey-client/src/play/ui/labels/kinds.hpp"
#include "vey-common/src/logging/log.hpp"

namespace vey_client::play::ui::labels {

namespace {
VEY_LOG_TARGET("vey_client::play::ui::labels");
}  // namespace

void labels(pass::UiContext& ui, const LabelIn& in, std::span<const Rect> caller, LabelRoom& room) {
  using vey_common::logging::Level;
  Out out(ui, {in.camera.view.viewport[0], in.camera.view.viewport[1]}, caller, std::move(room));
  out.searches = &room.searches;
  // Has to run before the kinds, which reach this memo through `out.searches`.
  room.searches.start();
  {
    auto span = VEY_SPAN(Level::Trace, "ui.labels.figures");
    auto inside = span.enter();
    figures(out, in);
  }
  {
    auto span = VEY_SPAN(Level::Trace, "ui.labels.ships");
    auto inside = span.enter();
    ships(out, in);
  }
  {
    auto span = VEY_SPAN(Level::Trace, "ui.labels.group");
    auto inside = span.enter();
    group(out, in, caller);
  }
  {
    auto span = VEY_SPAN(Level::Trace, "ui.labels.locks");
    auto inside = span.enter();
    locks(out, in, caller);
  }
  {
    auto span = VEY_SPAN(Level::Trace, "ui.labels.paths");
    auto inside = span.enter();
    paths(out, in);
  }
  {
    auto span = VEY_SPAN(Level::Trace, "ui.labels.rings");
    auto inside = span.enter();
    rings(out, in);
  }
  {
    auto span = VEY_SPAN(Level::Trace, "ui.labels.bearings");
    auto inside = span.enter();
    bearings(out, in);
  }
  // Reads the taken rectangles, so it must come before they are moved out below.
  room.searches.finish(out.taken);
  room.out.boxes = std::move(out.boxes);
  room.out.named = std::move(out.named);
  // Has to go along with the boxes, whose texts are views into it.
  room.out.text = std::move(out.text);
  room.taken = std::move(out.taken);
  room.locks = std::move(out.locks);
}

}  // namespace vey_client::play::ui::labels
