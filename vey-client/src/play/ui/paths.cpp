// Path drafts: opening them, sending a path with the ship's undo step, deleting a waypoint and the
// waypoint move gesture.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "vey-client/src/play/ui/facing.hpp"
#include "vey-client/src/play/ui/placing.hpp"
#include "vey-client/src/play/ui/ui.hpp"

namespace vey_client::play::ui {

namespace {
using vey_protocol::Waypoint;
using vey_shader_common::GridPos;

constexpr std::string_view kPathTooLong = "A path holds at most {} waypoints";
// Turns a grid coordinate into the height the pointer's plane is given: a y of 256 makes 2.0.
constexpr float kPathsGridStepM = 1.0f / 128.0f;

// The movement the ship flies now as the player sees it: its order on the way, else its standing
// one while the viewer owns it.
const vey_protocol::Movement* current_movement(const ShownOrders& shown, vey_protocol::ShipId ship,
                                               const PictureView& view) {
  // The order on its way comes first, so that a second edit builds on the newest movement and not
  // on the standing one it replaces.
  if (const vey_protocol::Movement* editing = shown.editing(ship)) return editing;
  const picture::Contents& contents = view.contents();
  const auto seen = contents.ships.seen(ship, contents.viewer);
  // Standing orders come with the viewer's own ships only.
  if (seen && seen->standing != nullptr && contents.ships.moving(ship)) return &seen->standing->movement;
  return nullptr;
}
}  // namespace

// Empty when the ship has no known movement or one that is not a path. Callers read that as no
// path to build on: an edit then finds no waypoint, while an insert or an extension starts from an
// empty list.
std::vector<Waypoint> Ui::editable_waypoints(vey_protocol::ShipId ship, const PictureView& view) const {
  const vey_protocol::Movement* movement = current_movement(watch.shown, ship, view);
  if (movement == nullptr || !std::holds_alternative<vey_protocol::movement::Path>(*movement)) return {};
  return watch.shown.kept(ship, *movement);
}

// Each kind of start settles the ship, its points and the index of the point to place; all but an
// edit also add a new point there. The draft slot is written only at the end, so every early
// return leaves whatever draft was open as it was.
void Ui::start_placing(const PlacingStart& start, const FrameIn& in, const camera::Projection& projection) {
  std::vector<Waypoint> points;
  std::uint64_t selected = 0;
  bool editing = false;
  std::optional<vey_protocol::ShipId> chosen;
  std::optional<GridPos> place;  // of a new point, before rounding

  if (const auto* edit = std::get_if<placing_start::Edit>(&start)) {
    chosen = edit->ship;
    points = editable_waypoints(edit->ship, in.view);
    const auto found = std::ranges::find(points, edit->waypoint, &Waypoint::id);
    if (found == points.end()) return;
    selected = static_cast<std::uint64_t>(found - points.begin());
    editing = true;
  } else if (const auto* insert = std::get_if<placing_start::Insert>(&start)) {
    chosen = insert->ship;
    points = editable_waypoints(insert->ship, in.view);
    place = insert->point;
    // The new point goes before the one at index `leg`, clamped to the end: leg 5 of a path with 3
    // points gives 3, which appends.
    selected = std::min<std::uint64_t>(insert->leg, points.size());
  } else {
    if (!selection.ship) return;
    chosen = selection.ship;
    points = editable_waypoints(*selection.ship, in.view);
    std::optional<GridPos> from;
    // An extension continues from the path's last point. With no points it is treated like a new
    // path, which drops the old points and begins at the ship's drawn place.
    if (std::holds_alternative<placing_start::Extend>(start) && !points.empty()) {
      from = points.back().at.grid();
    } else {
      points.clear();
      if (const auto drawn = camera::drawn_at(*selection.ship, in.view, projection, in.time)) from = drawn->place;
    }
    if (!from) return;
    const float height = static_cast<float>(from->y) * kPathsGridStepM;
    // The pointer is followed on the level plane through the starting point, so the new point
    // begins at that height. When the pointer gives no place on the plane, the new point begins on
    // the starting point itself.
    place = facing::on_plane(projection, *from, hover.pointer.x, hover.pointer.y, height).value_or(*from);
    selected = points.size();
  }

  const vey_protocol::ShipId ship = *chosen;
  // Unset for an edit, whose point is already in the list.
  if (place) {
    const auto rounded = vey_protocol::WirePosition::round(*place);
    if (!rounded) return;
    const auto id = in.view.waypoint_id(ship, points);
    if (!id) return;
    watch.shown.reused(ship, vey_protocol::WaypointId{*id});
    // Inserted at `selected`, so that this index now names the new point, also when it equals the
    // old size.
    points.insert(points.begin() + static_cast<std::ptrdiff_t>(selected),
                  Waypoint{vey_protocol::WaypointId{*id}, *rounded, std::nullopt});
  }
  // The index is valid here, since an edit found its point and the other starts have just inserted
  // one. The height is read before the points are moved into the draft, and from the rounded
  // position.
  const float height = static_cast<float>(points[selected].at.grid().y) * kPathsGridStepM;
  drafts.slot = drafting::Path{PathDraft{std::move(points), std::nullopt, ship, selected, height, editing}};
}

void Ui::start_heading(vey_protocol::ShipId ship, vey_protocol::WaypointId waypoint, const FrameIn& in,
                       const camera::Projection& projection) {
  // Opened first, because the heading is worked out from the draft's own points.
  start_placing(placing_start::Edit{ship, waypoint}, in, projection);
  if (auto* path = std::get_if<drafting::Path>(&drafts.slot)) {
    path->draft.heading = placing::heading_draft(path->draft, in.view, projection, in.time);
  }
}

// Gives false when nothing was sent: the path was too long, which also shows a refusal, or `send`
// itself failed.
bool Ui::send_path(vey_protocol::ShipId ship, std::span<const Waypoint> waypoints, const FrameIn& in) {
  std::vector<Waypoint> kept = watch.shown.kept(ship, std::vector<Waypoint>(waypoints.begin(), waypoints.end()));
  vey_protocol::Movement movement = vey_protocol::movement::Holding{};
  // With no waypoint left the order stays Holding, so deleting a path's last point makes the ship
  // hold instead of sending an empty path.
  if (!kept.empty()) {
    auto path = vey_protocol::Path::make(std::move(kept));
    if (!path) {
      notices.notes.set_refusal(fmt::format(fmt::runtime(kPathTooLong), vey_protocol::Path::kMaxWaypoints), in.now);
      return false;
    }
    movement = vey_protocol::movement::Path{std::move(*path)};
  }
  // Copied before sending: the order on its way is the one being replaced.
  std::optional<vey_protocol::Movement> previous;
  if (const vey_protocol::Movement* current = current_movement(watch.shown, ship, in.view)) previous = *current;
  if (!send(vey_protocol::Order{ship, vey_protocol::command::Movement{std::move(movement)}}, in)) return false;
  // Remembered only after a successful send, so that a failed one adds no undo step. The value is
  // empty when no earlier movement was known.
  watch.ships[ship].remember(std::move(previous));
  return true;
}

void Ui::delete_point(vey_protocol::ShipId ship, vey_protocol::WaypointId waypoint, const FrameIn& in) {
  std::vector<Waypoint> rest = editable_waypoints(ship, in.view);
  // A waypoint no longer in the path changes nothing: no order goes out, and the selection and
  // draft stay.
  if (std::erase_if(rest, [&](const Waypoint& w) { return w.id == waypoint; }) == 0) return;
  (void)send_path(ship, rest, in);
  if (selection.waypoint && selection.waypoint->ship == ship && selection.waypoint->waypoint == waypoint) {
    selection.waypoint.reset();
  }
  // An open draft has its own copy of the points, so the deletion is repeated there.
  auto* path = std::get_if<drafting::Path>(&drafts.slot);
  if (path == nullptr || path->draft.ship != ship) return;
  PathDraft& draft = path->draft;
  const auto found = std::ranges::find(draft.points, waypoint, &Waypoint::id);
  if (found == draft.points.end()) return;
  const auto index = static_cast<std::uint64_t>(found - draft.points.begin());
  // The point being placed is the one deleted, which leaves the draft nothing to place.
  if (index == draft.selected) {
    drafts.slot = drafting::None{};
    return;
  }
  draft.points.erase(found);
  // Keeps the index on the same point after the erase: with point 3 selected, deleting point 1
  // makes it 2. It cannot wrap, as a smaller index exists.
  if (index < draft.selected) --draft.selected;
}

// Gives the gesture's own place for the caller to move, or null without a gesture. The first call
// reads the waypoint's place from the path and turns Pending into Dragging; later calls skip that,
// so the dragged place is not overwritten. The pointer holds only while `drafts.move` does.
GridPos* Ui::drag_moving(const PictureView& view) {
  if (!drafts.move) return nullptr;
  if (drafts.move->state == MoveGesture::State::Pending) {
    const std::vector<Waypoint> points = editable_waypoints(drafts.move->ship, view);
    const auto found = std::ranges::find(points, drafts.move->waypoint, &Waypoint::id);
    if (found == points.end()) {
      // The waypoint left the path before the drag began, so the gesture ends.
      drafts.move.reset();
      return nullptr;
    }
    drafts.move->state = MoveGesture::State::Dragging;
    drafts.move->at = found->at.grid();
  }
  return &drafts.move->at;
}

// Refills the caller's list with the ship's points, and leaves it empty when no movement is known.
// The dragged point is shown at the gesture's place, without touching the order.
void shown_points(const ShownOrders& shown, const Drafts& drafts, const picture::SeenShip& seen,
                  std::vector<PathPoint>& points) {
  points.clear();
  const vey_protocol::Movement* movement = shown.editing(seen.ship);
  if (movement == nullptr && seen.standing != nullptr) movement = &seen.standing->movement;
  if (movement == nullptr) return;
  shown.kept_points(seen.ship, *movement, points);
  // A Pending gesture has not read its waypoint's place yet, so its `at` must not be shown.
  if (drafts.move && drafts.move->state == MoveGesture::State::Dragging && drafts.move->ship == seen.ship) {
    for (PathPoint& point : points) {
      if (point.id == drafts.move->waypoint) point.at = drafts.move->at;
    }
  }
}

// Picks the movement in the same order as shown_points, but counts without filling a list.
std::size_t shown_point_count(const ShownOrders& shown, const picture::SeenShip& seen) {
  // A drag moves a point, never drops one.
  const vey_protocol::Movement* movement = shown.editing(seen.ship);
  if (movement == nullptr && seen.standing != nullptr) movement = &seen.standing->movement;
  if (movement == nullptr) return 0;
  return shown.kept_count(seen.ship, *movement);
}

}  // namespace vey_client::play::ui
