// "ui.follow": while the view moves under a still pointer, the point being placed or dragged stays
// under the pointer; the selected ship's missile reach is kept.
#include "shader-common/src/prelude.hpp"
#include "vey-client/src/play/ui/facing.hpp"
#include "vey-client/src/play/ui/frame/steps.hpp"
#include "vey-client/src/play/ui/weapons/reach.hpp"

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

namespace {

// The selected ship's missile reach: kept while its class and launch value are those it was worked
// out for (a flight simulation of thousands of steps), worked out again when either changes, and
// kept as well when the flight gives none; none without a selected ship held with a motion, a
// launch value or its class's body.
void keep_reach(Watch& watch, const Selection& selection, const FrameIn& in) {
  const auto none = [&watch] { watch.reach.reset(); };
  if (!selection.ship) return none();
  const picture::Contents& contents = in.view.contents();
  const picture::HeldShip* held = contents.ships.held(*selection.ship);
  if (held == nullptr || !held->motion() || !held->magazine) return none();
  const auto seen = contents.ships.seen(*selection.ship, contents.viewer);
  if (!seen) return none();
  const vey_protocol::ShipClass* ship_class = contents.classes.find(seen->class_id);
  if (ship_class == nullptr) return none();
  const auto& bodies = in.view.tables().bodies;
  const auto body = bodies.find(ship_class->asset);
  if (body == bodies.end() || body->second == nullptr) return none();
  const std::uint32_t launch = held->magazine->value;
  if (watch.reach && watch.reach->launch == launch && watch.reach->class_id == seen->class_id) return;
  watch.reach = ReachCache{weapons::reach::reach_m(*ship_class, *body->second, launch), launch, seen->class_id};
}

}  // namespace

void follow(Drafts& drafts, Watch& watch, const Selection& selection, const Hover& hover, const CameraState& camera,
            const FrameIn& in, const camera::Projection& projection) {
  const bool changed = camera.last_view && !same_view(*camera.last_view, projection.view);
  if ((changed || camera.drag_anchor) && !hover.modifiers.alt && !hover.radial) {
    if (auto* path = std::get_if<drafting::Path>(&drafts.slot)) {
      PathDraft& draft = path->draft;
      if (!draft.heading && draft.selected < draft.points.size()) {
        vey_protocol::Waypoint& point = draft.points[draft.selected];
        const auto on = facing::on_plane(projection, point.at.grid(), hover.pointer.x, hover.pointer.y, draft.height);
        if (const auto rounded = on ? vey_protocol::WirePosition::round(*on) : std::nullopt) point.at = *rounded;
      }
    }
    if (drafts.move && drafts.move->state == MoveGesture::State::Dragging) {
      const float height = static_cast<float>(drafts.move->at.y) * kFollowGridStepM;
      if (const auto on = facing::on_plane(projection, drafts.move->at, hover.pointer.x, hover.pointer.y, height)) {
        drafts.move->at = *on;
      }
    }
  }
  keep_reach(watch, selection, in);
}

}  // namespace vey_client::play::ui::frame::steps
