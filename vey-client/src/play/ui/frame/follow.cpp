// "ui.follow": while the view moves under a still pointer, the point being placed or dragged stays
// under the pointer; the selected ship's missile reach is kept.
#include "shader-common/src/prelude.hpp"
#include "vey-client/src/play/ui/facing.hpp"
#include "vey-client/src/play/ui/frame/steps.hpp"

namespace vey_client::play::ui::frame::steps {

namespace {

constexpr float kFollowGridStepM = 1.0f / 128.0f;

// Value by value, so a figure that is not a number counts as a change.
bool same_view(const vey_shader_common::View& a, const vey_shader_common::View& b) {
  const auto same2 = [](const float (&x)[2], const float (&y)[2]) { return x[0] == y[0] && x[1] == y[1]; };
  return a.view_projection == b.view_projection && a.inverse == b.inverse && same2(a.viewport, b.viewport) &&
         same2(a.viewport_reciprocal, b.viewport_reciprocal) && a.near == b.near && a.origin == b.origin &&
         a.tick == b.tick && a.fraction == b.fraction;
}

}  // namespace

void follow(Ui& ui, const FrameIn& /*in*/, const camera::Projection& projection) {
  const bool changed = ui.last_view && !same_view(*ui.last_view, projection.view);
  if ((changed || ui.drag_anchor) && !ui.modifiers.alt && !ui.radial) {
    if (auto* path = std::get_if<drafting::Path>(&ui.drafting)) {
      PathDraft& draft = path->draft;
      if (!draft.heading && draft.selected < draft.points.size()) {
        vey_protocol::Waypoint& point = draft.points[draft.selected];
        const auto on = facing::on_plane(projection, point.at.grid(), ui.pointer.x, ui.pointer.y, draft.height);
        if (const auto rounded = on ? vey_protocol::WirePosition::round(*on) : std::nullopt) point.at = *rounded;
      }
    }
    if (ui.move && ui.move->state == MoveGesture::State::Dragging) {
      const float height = static_cast<float>(ui.move->at.y) * kFollowGridStepM;
      if (const auto on = facing::on_plane(projection, ui.move->at, ui.pointer.x, ui.pointer.y, height)) {
        ui.move->at = *on;
      }
    }
  }
  // FIXME: the reach cache is worked out with the missile reach, which comes with the weapon
  // commands; until then the selected ship has no reach.
  ui.reach.reset();
}

}  // namespace vey_client::play::ui::frame::steps
