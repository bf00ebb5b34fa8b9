// The orbit, facing and formation drafts that hang on the UI state, and the contact cycling.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "shader-common/src/motion.hpp"
#include "shader-common/src/prelude.hpp"
#include "vey-client/src/play/ui/facing.hpp"
#include "vey-client/src/play/ui/formation.hpp"
#include "vey-client/src/play/ui/orbit.hpp"
#include "vey-client/src/play/ui/placing.hpp"
#include "vey-client/src/play/ui/ui.hpp"

namespace vey_client::play::ui {

namespace {
using vey_shader_common::GridPos;
using vey_shader_common::vec3;

// Length in metres of one GridPos step, used below to turn an anchor's y into a height: a y of
// 1280 steps is 10 m.
constexpr float kDraftsGridStepM = 1.0f / 128.0f;

// The orbit centre's place and velocity as a new orbit reads them: a rock's centre and a point
// stand still.
std::optional<std::pair<GridPos, vec3>> orbit_centre_place(const vey_protocol::OrbitCentre& centre,
                                                           const PictureView& view,
                                                           const camera::Projection& projection,
                                                           vey_render::view::RenderTime time) {
  return orbit::place_and_velocity(centre, view, projection, time);
}
}  // namespace

// Starts an orbit draft of the selected ship around `centre`. The slot is assigned last, so a
// draft already in it survives every early return: no ship selected, no drawn place for the ship,
// no place for the centre, or no first normal.
void Ui::orbit(const vey_protocol::OrbitCentre& centre, const FrameIn& in, const camera::Projection& projection) {
  if (!selection.ship) return;
  const auto ship = camera::drawn_at(*selection.ship, in.view, projection, in.time);
  if (!ship) return;
  const auto around = orbit_centre_place(centre, in.view, projection, in.time);
  if (!around) return;
  // Both vectors are relative to the centre: `r` runs from it to the ship, and `v` leaves out the
  // centre's own motion, so a centre that moves does not skew the first normal.
  const vec3 r = camera::offset_m(around->first, ship->place);
  const vec3 v = ship->velocity - around->second;
  const auto normal = orbit::first_normal(r, v);
  if (!normal) return;
  // The radius starts at the ship's present distance, raised to the least radius when the ship is
  // closer. The zero tilt only holds the place until the next line reads the real one.
  OrbitDraft draft{centre, std::fmax(vey_shader_common::length3(r), orbit::kLeastRadiusM), *normal, 0.0f, false,
                   in.settings.lean};
  // The tilt must be read from the first normal before leaning, because `lean_normal` rebuilds the
  // normal from the tilt. The other way round, the orbit would lean by the initial zero.
  draft.tilt = draft.inclination(projection);
  if (draft.lean) draft.lean_normal(projection);
  drafts.slot = drafting::OrbitRadius{draft};
}

// Fills `found` with the drawn ships of other teams and their distances in metres. Distances run
// from the selected ship's drawn place, or from the camera rig's focus when no ship is selected or
// it is not drawn. `found` is cleared first, so a view without a team leaves it empty rather than
// stale.
void Ui::contacts(const PictureView& view, GridPos eye, vey_render::view::RenderTime time,
                  std::vector<std::pair<float, picture::SeenShip>>& found) const {
  found.clear();
  std::optional<GridPos> reference;
  if (selection.ship) {
    if (const auto drawn = camera::drawn_at(*selection.ship, view, eye, time)) reference = drawn->place;
  }
  if (!reference) reference = camera.rig.focus();
  const auto own_team = view.team();
  if (!own_team) return;
  for (const picture::SeenShip& seen : view.seen_ships()) {
    if (seen.team == *own_team) continue;
    const auto drawn = camera::drawn_at(seen.ship, view, eye, time);
    if (!drawn) continue;
    found.emplace_back(vey_shader_common::length3(camera::offset_m(*reference, drawn->place)), seen);
  }
  // Nearest first, equal distances in the seen order. Contacts are never the viewer's own, so the
  // seen order among them is the ship table's, by id: sorting by (distance, id) gives the stable
  // order without the buffer a stable sort takes from the heap.
  std::ranges::sort(found, [](const auto& a, const auto& b) {
    return std::pair(a.first, a.second.ship) < std::pair(b.first, b.second.ship);
  });
}

void Ui::next_contact(bool forward, const FrameIn& in, const camera::Projection& projection) {
  std::vector<std::pair<float, picture::SeenShip>> found;
  contacts(in.view, projection.pose.eye, in.time, found);
  if (found.empty()) return;
  const auto last = found.size() - 1;
  // Where the cycle starts when the selected item is not a listed contact: the nearest going
  // forward, the farthest going backward.
  std::size_t next = forward ? 0 : last;
  if (selection.item) {
    if (const auto* ship = std::get_if<item::Ship>(&selection.item->is)) {
      const auto at = std::ranges::find(found, ship->ship, [](const auto& c) { return c.second.ship; });
      if (at != found.end()) {
        const auto i = static_cast<std::size_t>(at - found.begin());
        // Steps by one and wraps at both ends: with three contacts, forward from index 2 gives 0
        // and backward from 0 gives 2.
        next = forward ? (i == last ? 0 : i + 1) : (i == 0 ? last : i - 1);
      }
    }
  }
  selection.item = Item{item::Ship{found[next].second.ship}};
  selection.waypoint.reset();
}

void Ui::start_facing(const FrameIn& in, const camera::Projection& projection) {
  if (!selection.ship) return;
  const vey_protocol::ShipId ship = *selection.ship;
  const auto drawn = camera::drawn_at(ship, in.view, projection, in.time);
  if (!drawn) return;
  std::optional<vey_protocol::Facing> current;
  // The facing order under edit in `watch.shown` takes precedence. The standing order's facing is
  // read only without one, and only while the picture has the ship moving.
  if (const vey_protocol::Facing* order = watch.shown.editing_facing(ship)) {
    current = *order;
  } else {
    const picture::Contents& contents = in.view.contents();
    const auto seen = contents.ships.seen(ship, contents.viewer);
    if (seen && seen->standing != nullptr && contents.ships.moving(ship)) current = seen->standing->facing;
  }
  vey_protocol::Direction direction;
  // Only an aim that is itself a direction is carried over. With another kind of aim, or no facing
  // at all, the draft starts along the ship's drawn nose, its local x axis.
  const auto* along = current ? std::get_if<vey_protocol::aim::Direction>(&current->aim) : nullptr;
  if (along != nullptr) {
    direction = along->direction;
  } else {
    direction = placing::leg_direction(vey_shader_common::rotate(drawn->rotation, vec3(1.0f, 0.0f, 0.0f)));
  }
  const float arm = facing::aim_reach_m(drawn->place, ship, in.view, projection);
  const auto unit = direction.unit();
  // If the arm's end can't be represented as a grid place, the arm collapses onto the ship, while
  // `direction` keeps its value.
  const GridPos aim_place = drawn->place.moved(vec3(unit[0], unit[1], unit[2]) * arm).value_or(drawn->place);
  const std::uint16_t roll = current && current->roll ? *current->roll : std::uint16_t{0};
  // The draft starts with no item aim, even when the current facing has one, but the current roll
  // is kept.
  drafts.slot = drafting::Facing{FacingDraft{std::nullopt, aim_place, direction, 0.0f, roll}};
}

void FacingDraft::follow(GridPos anchor, bool alt, FacingAim new_aim, const camera::Projection& projection,
                         const settings::UiSettings& settings, float x, float y, float dy) {
  // Set before the place is worked out, so the new aim holds even when the pointer yields no place
  // and the old `aim_place` and `direction` stay.
  aim = std::move(new_aim);
  if (settings.facing_picker == settings::FacingPicker::Sphere) {
    const auto on = facing::on_sphere(projection, anchor, x, y);
    if (!on) return;
    aim_place = *on;
  } else {
    const float base = static_cast<float>(anchor.y) * kDraftsGridStepM;
    const auto moved = placing::plane_follow(projection, aim_place, alt, x, y, base, height_offset, dy);
    if (!moved) return;
    std::tie(aim_place, height_offset) = *moved;
  }
  const vec3 d = camera::offset_m(anchor, aim_place);
  // Taken from the place just stored, so the two agree; an offset that gives no direction leaves
  // the last one.
  if (auto along = vey_protocol::Direction::of(d.x, d.y, d.z)) direction = *along;
}

}  // namespace vey_client::play::ui
