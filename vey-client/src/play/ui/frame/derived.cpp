// "ui.derived": courses, pick look, course marks, the reference plane and its rings, path legs and
// buried lines, in this order.
#include "vey-client/src/play/ui/frame/derived.hpp"

#include <algorithm>
#include <cmath>

#include "shader-common/src/overlay.hpp"
#include "vey-client/src/play/ui/hover/leg_bounds.hpp"

namespace vey_client::play::ui::frame {

namespace {

using vey_shader_common::GridPos;
using vey_shader_common::vec3;

// `std::hypot(dx, dy)` of two floats as the C library works it out (the root of the sum of squares
// in double), without the call, which costs more than the rest of a leg's mark.
float screen_length(float dx, float dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return std::hypot(dx, dy);
  return static_cast<float>(std::sqrt(double{dx} * dx + double{dy} * dy));
}

// The screen marks of one path course: a handle per waypoint that projects (it may lie off the
// screen), a leg mark per leg with an end in front of the near plane; and each point's pixel,
// none where it does not project, onto `pixels`.
void path_marks(const tactical::Drawn& drawn, const tactical::shape::Path& path, const camera::Projection& projection,
                const LegBounds& bounds, Marks& marks, std::vector<std::optional<vey_shader_common::vec2>>& pixels) {
  const vey_shader_common::vec4 rect(0.0f, 0.0f, std::fmax(projection.width, 1.0f), std::fmax(projection.height, 1.0f));
  // Every point is clipped once: its pixel is taken from its clip place, and each leg starts where
  // the last ended.
  GridPos from = drawn.place.value_or(GridPos{});
  vey_shader_common::vec4 from_clip = drawn.place ? projection.clip_of(from) : vey_shader_common::vec4(0.0f, 0.0f, 0.0f, 0.0f);
  for (std::size_t leg = 0; leg < path.points.size(); ++leg) {
    const PathPoint& point = path.points[leg];
    const GridPos to = point.at;
    const vey_shader_common::vec4 to_clip = projection.clip_of(to);
    const auto projected = vey_shader_common::overlay::draw::project_clip(projection.view, rect, to_clip);
    if (projected) {
      pixels.emplace_back(projected->pixel);
      marks.handles.emplace_back(drawn.ship, point.id.value, projected->pixel.x, projected->pixel.y);
    } else {
      pixels.emplace_back();
    }
    if (drawn.place) {
      if (const auto line = projection.screen_line(from_clip, to_clip)) {
        const float length = screen_length(line->second.x - line->first.x, line->second.y - line->first.y);
        bounds.bound(marks.legs.emplace_back(drawn.ship, leg, length, from, to), from_clip.w, to_clip.w, line->first,
                     line->second);
      }
    }
    from = to;
    from_clip = to_clip;
  }
}

// Whether two lists of courses give the same course marks and path pixels: the same path courses
// in the same order, each of the same ship and drawn place, with the same points at the same places.
// The rest of a course (its style, other shapes, the points' facings) marks nothing.
bool same_marked(std::span<const tactical::Drawn> a, std::span<const tactical::Drawn> b) {
  const auto next_path = [](std::span<const tactical::Drawn> list, std::size_t& i) -> const tactical::Drawn* {
    while (i < list.size() && !std::holds_alternative<tactical::shape::Path>(list[i].shape)) ++i;
    return i < list.size() ? &list[i++] : nullptr;
  };
  std::size_t i = 0;
  std::size_t j = 0;
  while (true) {
    const tactical::Drawn* x = next_path(a, i);
    const tactical::Drawn* y = next_path(b, j);
    if (x == nullptr || y == nullptr) return x == y;
    if (x->ship != y->ship || x->place != y->place) return false;
    const std::vector<PathPoint>& p = std::get<tactical::shape::Path>(x->shape).points;
    const std::vector<PathPoint>& q = std::get<tactical::shape::Path>(y->shape).points;
    if (p.size() != q.size()) return false;
    for (std::size_t k = 0; k < p.size(); ++k) {
      if (p[k].at != q[k].at || p[k].id != q[k].id) return false;
    }
  }
}

// Where the plane goes, by the open draft first: the path draft's selected point, a formation
// slot's leader, the point a move gesture holds, the selected ship, else the camera's target.
struct PlaneAt {
  GridPos place;
  tactical::PlaneCentre kind;
  std::optional<vey_protocol::ShipId> ship;
};

std::optional<GridPos> moved_point(const Drafts& drafts, std::span<const tactical::Drawn> courses) {
  if (!drafts.move) return std::nullopt;
  if (drafts.move->state == MoveGesture::State::Dragging) return drafts.move->at;
  for (const tactical::Drawn& drawn : courses) {
    if (drawn.ship != drafts.move->ship) continue;
    if (const auto* path = std::get_if<tactical::shape::Path>(&drawn.shape)) {
      for (const PathPoint& point : path->points) {
        if (point.id == drafts.move->waypoint) return point.at;
      }
    }
  }
  return std::nullopt;
}

std::optional<GridPos> drawn_place(vey_protocol::ShipId ship, const FrameIn& in) {
  const GridPos origin{0, 0, 0};
  const auto drawn = in.view.drawn(ship, origin, in.time);
  if (!drawn) return std::nullopt;
  return origin.moved(drawn->place);
}

PlaneAt plane_at(const Selection& selection, const Drafts& drafts, const CameraState& camera, const FrameIn& in,
                 std::span<const tactical::Drawn> courses) {
  using tactical::PlaneCentre;
  if (const auto* path = std::get_if<drafting::Path>(&drafts.slot); path && path->draft.selected < path->draft.points.size()) {
    return {path->draft.points[path->draft.selected].at.grid(), PlaneCentre::PathPoint, std::nullopt};
  }
  if (const auto* slot = std::get_if<drafting::FormationSlot>(&drafts.slot)) {
    if (const auto place = drawn_place(slot->lead, in)) return {*place, PlaneCentre::FormationLeader, slot->lead};
  }
  if (const auto moved = moved_point(drafts, courses)) return {*moved, PlaneCentre::MoveGesture, std::nullopt};
  if (selection.ship) {
    if (const auto place = drawn_place(*selection.ship, in)) return {*place, PlaneCentre::SelectedShip, selection.ship};
  }
  return {camera.rig.focus(), PlaneCentre::CameraTarget, std::nullopt};
}

// The selected ship's own ranges, when the picture holds it with a motion and its class is known.
void own_ranges(const Selection& selection, const Watch& watch, const FrameIn& in, std::vector<tactical::Ring>& rings) {
  if (!selection.ship) return;
  const picture::Contents& contents = in.view.contents();
  const picture::HeldShip* held = contents.ships.held(*selection.ship);
  if (held == nullptr || !held->motion()) return;
  const auto seen = contents.ships.seen(*selection.ship, contents.viewer);
  if (!seen) return;
  const vey_protocol::ShipClass* ship_class = contents.classes.find(seen->class_id);
  if (ship_class == nullptr) return;
  const std::optional<float> reach = watch.reach ? std::optional(watch.reach->reach_m) : std::nullopt;
  tactical::append_own_ranges(rings, *ship_class, reach);
}

}  // namespace

void buried_lines(const PictureView& view, std::span<const tactical::Leg> legs, buried::BuriedLegs& cache,
                  std::vector<BuriedLine>& lines) {
  lines.clear();
  cache.begin();
  const auto burial = [&view](GridPos a, GridPos b) {
    std::vector<buried::Buried> stretches;
    for (const auto& [start, end] : view.buried(a, b)) stretches.push_back({start, end});
    return stretches;
  };
  for (const auto& [ship, ends] : legs) {
    const auto& [from, to] = ends;
    const vec3 along = camera::offset_m(from, to);
    for (const buried::Buried& stretch : cache.of(ends, burial)) {
      const auto a = from.moved(along * stretch.start);
      const auto b = from.moved(along * stretch.end);
      if (a && b) lines.push_back({ship, *a, *b});
    }
  }
  cache.end();
}

}  // namespace vey_client::play::ui::frame

namespace vey_client::play::ui::frame::steps {

void derive(const Ui& ui, buried::BuriedLegs& burial, const FrameIn& in, const camera::Projection& projection,
            std::span<const picture::SeenShip> own, Marks& marks, Derived& derived) {
  tactical::courses(derived.courses, ui, in.settings, in.view, in.time, own);
  derived.look = ui.pick_look(in.view);
  // The marks project every point of every path: a still camera over unchanged paths keeps them.
  const bool same_courses = same_marked(derived.marked_courses, derived.courses);
  if (!same_courses || !derived.marked_through || !camera::same_pixels(*derived.marked_through, projection)) {
    marks.handles.clear();
    marks.legs.clear();
    const LegBounds bounds(projection);
    derived.path_pixels.clear();
    for (const tactical::Drawn& drawn : derived.courses) {
      if (const auto* path = std::get_if<tactical::shape::Path>(&drawn.shape)) {
        path_marks(drawn, *path, projection, bounds, marks, derived.path_pixels);
      }
    }
    if (!same_courses) derived.marked_courses = derived.courses;
    derived.marked_through = projection;
  }
  marks.bounded_through = projection;
  const PlaneAt plane = plane_at(ui.selection, ui.drafts, ui.camera, in, derived.courses);
  tactical::plane_rings(derived.rings, in.settings.range_rings, plane.place, plane.kind, projection.pose.eye,
                        vec3(0.0f, 0.0f, 0.0f));
  derived.plane_ship = plane.ship;
  if (in.settings.range_rings && plane.kind != tactical::PlaneCentre::FormationLeader) {
    own_ranges(ui.selection, ui.watch, in, derived.rings.rings);
  }
  // The legs come from what marks the courses: paths the same as when the marks were made give the
  // legs they gave then, which the buried lines were made from below.
  if (!same_courses) {
    derived.legs.clear();
    for (const tactical::Drawn& drawn : derived.courses) drawn.append_path_legs(derived.legs);
  }
  // The same legs as the frame before, through the same cache, give the same lines and leave the
  // cache as it is (every entry taken over, none tested): the lines are kept.
  if (derived.buried_clears != burial.clears() || (!same_courses && derived.legs != derived.buried_legs)) {
    buried_lines(in.view, derived.legs, burial, derived.buried);
    derived.buried_legs.assign(derived.legs.begin(), derived.legs.end());
    derived.buried_clears = burial.clears();
  }
}

}  // namespace vey_client::play::ui::frame::steps
