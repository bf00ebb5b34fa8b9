/*
 * Builds, frame by frame, the list of courses to draw for the viewer's ships, and the hologram for
 * a heading being drafted. `courses` picks the ships and `courses_shape` picks each one's source:
 * the open path draft first, then an unanswered movement order, then the standing movement. The
 * results overwrite the caller's list from the front, so its entries and point lists are reused.
 * Passed waypoints are filtered through `ShownOrders::kept_points`, and the legs are derived
 * afterwards from the finished shape.
 */
#include "vey-client/src/play/ui/tactical/courses.hpp"

#include <algorithm>

#include "vey-client/src/play/ui/tactical/aim.hpp"

namespace vey_client::play::ui::tactical {

namespace {

namespace proto = vey_protocol;

std::optional<GridPos> courses_place(ShipId ship, const PictureView& view, vey_render::view::RenderTime time) {
  const GridPos origin{0, 0, 0};
  const auto drawn = view.drawn(ship, origin, time);
  if (!drawn) return std::nullopt;
  return origin.moved(drawn->place);
}

// Wider than `ShownOrders::editing`, which takes Pending alone: an order lost with the link is
// still drawn, marked as pending, until its status settles.
bool courses_unanswered(const OrderStatus& status) {
  return std::holds_alternative<picture::orders::order_status::Pending>(status) ||
         std::holds_alternative<picture::orders::order_status::LinkLost>(status);
}

// The course's shape into `out`; a path keeps the room of the points `out` held before.
void courses_shape(const Ui& ui, const picture::SeenShip& ship, CourseShape& out, bool& pending) {
  // The flag belongs to a reused entry and may still be set from the last frame.
  pending = false;
  const auto path_points = [&out]() -> std::vector<PathPoint>& {
    // A path already held is handed back with its old points in it, so the caller has to clear
    // them; any other shape is replaced by an empty path.
    if (auto* path = std::get_if<shape::Path>(&out)) return path->points;
    return out.emplace<shape::Path>().points;
  };
  // The draft wins over both order and standing movement. Its points are copied as they are,
  // without the passed-waypoint filter, and the course isn't marked pending.
  if (const auto* path = std::get_if<drafting::Path>(&ui.drafts.slot); path != nullptr && path->draft.ship == ship.ship) {
    std::vector<PathPoint>& points = path_points();
    points.clear();
    for (const proto::Waypoint& w : path->draft.points) points.push_back(PathPoint{w.at.grid(), w.id, w.facing});
    return;
  }
  const proto::Movement* movement = nullptr;
  const auto& shown = ui.watch.shown.ships();
  if (const auto found = shown.find(ship.ship);
      found != shown.end() && found->second.movement && courses_unanswered(found->second.movement->status)) {
    movement = &found->second.movement->value;
    // From here the unanswered order hides the standing movement, even when the order's own shape
    // turns out to be none.
    pending = true;
  } else if (ship.standing != nullptr) {
    movement = &ship.standing->movement;
  }
  if (movement == nullptr) {
    out = shape::None{};
    return;
  }
  std::visit(
      [&](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, proto::movement::Path>) {
          std::vector<PathPoint>& points = path_points();
          // Clears the list itself before filling it, so no points of the earlier course remain.
          ui.watch.shown.kept_points(ship.ship, *movement, points);
          // A waypoint being dragged shows where the drag has it.
          if (ui.drafts.move && ui.drafts.move->state == MoveGesture::State::Dragging && ui.drafts.move->ship == ship.ship) {
            for (PathPoint& point : points) {
              // Only the drawn copy moves; the order's waypoint keeps its position. If the dragged
              // waypoint has been filtered out as passed, nothing matches and nothing changes.
              if (point.id == ui.drafts.move->waypoint) point.at = ui.drafts.move->at;
            }
          }
        } else if constexpr (std::is_same_v<M, proto::movement::Orbit>) {
          // The zero point only fills the field; one of the three branches below replaces it.
          shape::Orbit orbit{GridPos{0, 0, 0}, static_cast<float>(m.radius_m), octahedral(m.normal.u, m.normal.v)};
          if (const auto* point = std::get_if<proto::orbit_centre::Point>(&m.centre)) {
            orbit.centre = point->at.grid();
          } else if (const auto* centre_ship = std::get_if<proto::orbit_centre::Ship>(&m.centre)) {
            // The type of the assigned value picks the alternative. The ship's id is stored, not
            // its place, so whoever draws the orbit has to look the place up.
            orbit.centre = centre_ship->ship;
          } else {
            orbit.centre = std::get<proto::orbit_centre::Rock>(m.centre).rock;
          }
          out = orbit;
        } else if constexpr (std::is_same_v<M, proto::movement::Approach>) {
          out = shape::Approach{m.ship};
        } else {
          out = shape::None{};
        }
      },
      *movement);
}

}  // namespace

std::vector<Leg> Drawn::path_legs() const {
  std::vector<Leg> legs;
  append_path_legs(legs);
  return legs;
}

// Three points give three legs when the ship's place is known and two when it isn't; a single
// point with no known place gives none.
void Drawn::append_path_legs(std::vector<Leg>& legs) const {
  const auto* path = std::get_if<shape::Path>(&shape);
  if (path == nullptr || path->points.empty()) return;
  if (place) legs.push_back({ship, {*place, path->points.front().at}});
  for (std::size_t i = 1; i < path->points.size(); ++i) legs.push_back({ship, {path->points[i - 1].at, path->points[i].at}});
}

void courses(std::vector<Drawn>& drawn, const Ui& ui, const settings::UiSettings& settings, const PictureView& view,
             vey_render::view::RenderTime time) {
  const picture::Contents& contents = view.contents();
  const std::span<const picture::SeenShip> seen = view.seen_ships();
  // Own ships come first.
  const auto others = std::ranges::find_if(seen, [&](const picture::SeenShip& s) { return s.owner != contents.viewer; });
  // If no other owner's ship is seen, the search ends at the end of the list and the whole list is
  // taken. A list not led by the viewer's ships would lose those after the first foreign one.
  courses(drawn, ui, settings, view, time, seen.first(static_cast<std::size_t>(others - seen.begin())));
}

void courses(std::vector<Drawn>& drawn, const Ui& ui, const settings::UiSettings& settings, const PictureView& view,
             vey_render::view::RenderTime time, std::span<const picture::SeenShip> own) {
  // The group under the pointer is left out of the membership test, so its members get a course
  // only if selected or while all paths are shown.
  std::optional<ShipId> hovered_root;
  if (ui.hover.under) {
    if (const auto* group = std::get_if<under::Group>(&ui.hover.under->is)) hovered_root = group->root;
  }
  // Each group's members are ascending: membership is a search per group (a frame has a few).
  const auto grouped = [&](ShipId ship) {
    return std::ranges::any_of(ui.labels.groups, [&](const Group& group) {
      return !(hovered_root && group.root == *hovered_root) && std::ranges::binary_search(group.members, ship);
    });
  };
  // Counts the entries written this frame; those beyond it are left from the last one.
  std::size_t made = 0;
  for (const picture::SeenShip& seen : own) {
    const bool selected = ui.selection.ship == seen.ship;
    if (!selected && !settings.all_paths && !grouped(seen.ship)) continue;
    // Grows the list only once the old entries are used up. The shape given here is a filler that
    // the next lines overwrite.
    if (drawn.size() == made) drawn.push_back(Drawn{shape::None{}, seen.ship});
    Drawn& course = drawn[made++];
    // Each field is written anew, because a reused entry may have belonged to another ship; a
    // field added to `Drawn` must be set here too.
    courses_shape(ui, seen, course.shape, course.pending);
    course.ship = seen.ship;
    course.place = courses_place(seen.ship, view, time);
    course.class_id = seen.class_id.value;
    course.selected = selected;
  }
  // Drops what the last frame left over: after five courses then and three now, the last two go.
  drawn.erase(drawn.begin() + static_cast<std::ptrdiff_t>(made), drawn.end());
}

// Needs the setting on, a selected ship, and a path draft for that same ship with a heading in it.
std::optional<Hologram> hologram(const Ui& ui, const settings::UiSettings& settings, const PictureView& view,
                                 vey_render::view::RenderTime time) {
  if (!settings.holograms || !ui.selection.ship) return std::nullopt;
  const auto* path = std::get_if<drafting::Path>(&ui.drafts.slot);
  if (path == nullptr || path->draft.ship != *ui.selection.ship || !path->draft.heading) return std::nullopt;
  // The place itself isn't used; a ship that isn't drawn just gets no hologram.
  if (!courses_place(*ui.selection.ship, view, time)) return std::nullopt;
  const FacingDraft& heading = *path->draft.heading;
  // A heading without an aim of its own falls back to its plain direction, so the hologram always
  // has an aim.
  Hologram made{heading.aim ? *heading.aim : proto::Aim{proto::aim::Direction{heading.direction}}, heading.roll,
                heading.roll != 0, std::nullopt};
  // An index at or past the end means no draft point is selected, and `point` stays empty; the
  // test also guards the access below.
  if (path->draft.selected < path->draft.points.size()) {
    made.point = std::pair{path->draft.selected, path->draft.points[path->draft.selected].at.grid()};
  }
  return made;
}

}  // namespace vey_client::play::ui::tactical
