/*
 * Writes the readouts of an order while it is drafted or dragged. `figures` tries the leg first
 * and then the draft slot, a variant, so at most one of the other three readouts follows. The leg
 * and facing readouts are anchored to a projected grid place, while the orbit and formation ones
 * follow the pointer. Helpers give nullopt for a missing piece, and a readout returns on it before
 * opening its text, so `out.text` is never left open. The closed text then goes to `out.fixed`
 * with its anchor and place.
 */
#include "vey-client/src/play/ui/labels/figures.hpp"

#include <cmath>

#include <fmt/format.h>

#include "shader-common/src/prelude.hpp"
#include "vey-client/src/play/ui/figures.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/screen_mark.hpp"
#include "vey-client/src/play/ui/tactical/aim.hpp"

namespace vey_client::play::ui::labels {

namespace {

using vey_shader_common::GridPos;
using vey_shader_common::vec3;

// Degrees in one radian, 180 / π.
constexpr float kDegrees = 57.29578f;
// Brings the stored integer pair of a direction into the range -1 to 1.
constexpr float kOctahedralScale = 32767.0f;

std::optional<Vec2> grid_on_screen(const LabelIn& in, GridPos place) {
  // The place is first taken relative to the camera's origin in metres, which is what the
  // projection works on.
  const auto at = screen_point(in.camera.view, camera::offset_m(in.camera.view.origin, place));
  if (!at) return std::nullopt;
  return Vec2{at->x, at->y};
}

// The ship's drawn place on the grid.
std::optional<GridPos> drawn_place(const LabelIn& in, vey_protocol::ShipId ship) {
  const auto drawn = in.view.drawn(ship, in.camera.view.origin, in.time);
  if (!drawn) return std::nullopt;
  // The drawn place is relative to the origin passed above, so the same origin must carry it back
  // to the grid.
  return in.camera.view.origin.moved(drawn->place);
}

// The leg being placed or dragged: its start and end.
std::optional<std::pair<GridPos, GridPos>> leg(const LabelIn& in) {
  // A path draft decides the result alone: if its leg cannot be had, a move drag is not tried
  // instead.
  if (const auto* path = std::get_if<drafting::Path>(&in.ui.drafts.slot)) {
    const PathDraft& draft = path->draft;
    // Also covers a draft with no points, and guards the indexing below.
    if (draft.selected >= draft.points.size()) return std::nullopt;
    const GridPos end = draft.points[draft.selected].at.grid();
    // With point 2 selected the leg runs from point 1 to point 2; point 0 has none before it, so
    // its leg starts at the ship.
    if (draft.selected >= 1) return std::pair{draft.points[draft.selected - 1].at.grid(), end};
    const auto start = drawn_place(in, draft.ship);
    if (!start) return std::nullopt;
    return std::pair{*start, end};
  }
  if (!in.ui.drafts.move || in.ui.drafts.move->state != MoveGesture::State::Dragging) return std::nullopt;
  const MoveGesture& move = *in.ui.drafts.move;
  // The waypoint being dragged is looked up by its id in the ship's drawn course, since the
  // gesture holds the id and not an index.
  const auto course = std::ranges::find(in.courses, move.ship, &tactical::Drawn::ship);
  if (course == in.courses.end()) return std::nullopt;
  const auto* path = std::get_if<tactical::shape::Path>(&course->shape);
  if (path == nullptr) return std::nullopt;
  const std::vector<PathPoint>& points = path->points;
  const auto dragged = std::ranges::find(points, move.waypoint, &PathPoint::id);
  if (dragged == points.end()) return std::nullopt;
  // The end is the gesture's place, not the one stored in the course, so the figure follows the
  // drag.
  if (dragged != points.begin()) return std::pair{std::prev(dragged)->at, move.at};
  const auto start = drawn_place(in, move.ship);
  if (!start) return std::nullopt;
  return std::pair{*start, move.at};
}

void leg_figure(Out& out, const LabelIn& in) {
  const auto ends = leg(in);
  if (!ends) return;
  const auto at = grid_on_screen(in, ends->second);
  if (!at) return;
  // The length is the straight line through all three axes and the climb is y alone: an offset of
  // (300, 400, 0) is a leg of 500 m with a climb of 400 m.
  const vec3 d = camera::offset_m(ends->first, ends->second);
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  const auto climb = figures::climb(d.y);
  out.text.open();
  out.text.add_format(FMT_COMPILE("leg {}"), figures::distance_words(length));
  if (climb) out.text.add_format(FMT_COMPILE("  climb {}"), *climb);
  out.fixed(out.text.close(), palette::kWhite, Anchor::kBottomLeft, {}, {at->x + 12, at->y - 4});
}

// The unit direction from `from` towards what the facing aims at; a draft without an aim yet
// holds its direction pair.
std::optional<vec3> aim_direction(const LabelIn& in, const FacingDraft& draft, GridPos from) {
  const vey_protocol::Aim aim = draft.aim ? *draft.aim : vey_protocol::Aim{vey_protocol::aim::Direction{draft.direction}};
  return tactical::aim_direction(aim, in.view, in.ui.watch.volleys, from, in.time);
}

void facing_figure(Out& out, const LabelIn& in, const FacingDraft& draft) {
  // The bearing is taken from the selected ship, so without a selection there is nothing to
  // measure from.
  if (!in.ui.selection.ship) return;
  const auto from = drawn_place(in, *in.ui.selection.ship);
  if (!from) return;
  const auto direction = aim_direction(in, draft, *from);
  // The readout sits by the place aimed at, not by the ship.
  const auto at = grid_on_screen(in, draft.aim_place);
  if (!direction || !at) return;
  const auto left = in.bindings.label(keys::Command{keys::CommandKind::RollLeft});
  const auto right = in.bindings.label(keys::Command{keys::CommandKind::RollRight});
  out.text.open();
  out.text.add_format(FMT_COMPILE("bearing {}  elev {}  roll {}"), figures::bearing(*direction), figures::elevation(*direction),
                      figures::roll(draft.roll));
  // The key hint needs both roll keys; with only one bound it is left out whole.
  if (left && right) out.text.add_format(FMT_COMPILE(" ({}/{})"), *left, *right);
  out.fixed(out.text.close(), palette::kWhite, Anchor::kBottomLeft, {}, {at->x + 12, at->y - 4});
}

// The tilt of an orbit's plane from level, in degrees, from its normal in octahedral form.
float tilt_degrees(vey_protocol::Direction normal) {
  float a = static_cast<float>(normal.u) / kOctahedralScale;
  float b = static_cast<float>(normal.v) / kOctahedralScale;
  const float c = 1.0f - std::fabs(a) - std::fabs(b);
  // A negative c means the normal lies in the folded half of the octahedron. Both coordinates are
  // worked out from the old pair before either is replaced, as each needs the other's old value.
  if (c < 0.0f) {
    const float folded_a = (1.0f - std::fabs(b)) * (a >= 0.0f ? 1.0f : -1.0f);
    const float folded_b = (1.0f - std::fabs(a)) * (b >= 0.0f ? 1.0f : -1.0f);
    a = folded_a;
    b = folded_b;
  }
  const float length = std::sqrt(a * a + b * b + c * c);
  // b is the vertical part, and its absolute value makes a normal and its opposite read alike,
  // from 0 to 90 degrees. The pair (0, 32767) gives b = 1 and a tilt of 0; (0, 0) gives c = 1, b =
  // 0 and a tilt of 90. The upper bound keeps a rounding error above 1 from making `acos` return
  // NaN.
  return std::acos(std::fmin(std::fabs(b) / length, 1.0f)) * kDegrees;
}

void orbit_figure(Out& out, const LabelIn& in, const OrbitDraft& draft) {
  const Point p = in.ui.hover.pointer;
  // The two lines share a left edge and grow away from the pointer's height, this one upward and
  // the tilt line downward, so they do not overlap.
  out.fixed(out.text.format(FMT_COMPILE("r {}"), figures::distance_words(draft.radius_m)), palette::kText, Anchor::kBottomLeft, {},
            {p.x + 14, p.y - 2});
  const auto reverse = in.bindings.label(keys::Command{keys::CommandKind::Reverse});
  out.text.open();
  out.text.add_format(FMT_COMPILE("tilt {:.0f}° · hold Alt to tilt"), tilt_degrees(draft.normal));
  if (reverse) out.text.add_format(FMT_COMPILE(" · {} reverses"), *reverse);
  out.fixed(out.text.close(), palette::kText, Anchor::kTopLeft, {}, {p.x + 14, p.y + 2});
}

void formation_figure(Out& out, const LabelIn& in, const drafting::FormationSlot& slot) {
  const Point p = in.ui.hover.pointer;
  // The slot is rounded to whole metres before any figure is worked out, so distance, bearing and
  // climb agree with one another; the saturating step keeps huge values within an int.
  const auto whole = [](float metres) {
    return static_cast<float>(vey_shader_common::saturating_i32(figures::round_half_away(metres)));
  };
  const float x = whole(slot.slot.x);
  const float y = whole(slot.slot.y);
  const float z = whole(slot.slot.z);
  const auto climb = figures::climb(y);
  // Turned from +x toward +z, as the compass turns from −z toward +x.
  out.text.open();
  // The distance leaves out the height, which the climb tells. The swapped axes make +x the bow: a
  // slot at x = 0, z = 250 is passed as (250, 0, 0) and reads 250 m at 090°.
  out.text.add_format(FMT_COMPILE("slot {} · {} off the bow"), figures::distance_words(std::hypot(x, z)),
                      figures::bearing({z, 0.0f, -x}));
  if (climb) out.text.add_format(FMT_COMPILE(" · {}"), *climb);
  out.fixed(out.text.close(), palette::kTeam, Anchor::kTopLeft, {}, {p.x + 14, p.y + 2});
}

}  // namespace

void figures(Out& out, const LabelIn& in) {
  leg_figure(out, in);
  if (const auto* facing = std::get_if<drafting::Facing>(&in.ui.drafts.slot)) facing_figure(out, in, facing->draft);
  if (const auto* orbit = std::get_if<drafting::OrbitRadius>(&in.ui.drafts.slot)) orbit_figure(out, in, orbit->draft);
  if (const auto* slot = std::get_if<drafting::FormationSlot>(&in.ui.drafts.slot)) formation_figure(out, in, *slot);
}

}  // namespace vey_client::play::ui::labels
