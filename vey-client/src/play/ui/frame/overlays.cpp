// "ui.overlays": the overlays the renderer draws over the picture, composed from the UI state,
// the derived record and the settings, in the fourteen groups of their fixed order; the rings
// around the reference plane, the bearing ticks, the viewer's part, the switches and the class
// marks.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "shader-common/src/motion.hpp"
#include "vey-client/src/play/ui/frame/derived.hpp"
#include "vey-client/src/play/ui/frame/steps.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/tactical/aim.hpp"
#include "vey-client/src/play/ui/tactical/locks.hpp"
#include "vey-client/src/play/ui/tactical/marks.hpp"

namespace vey_client::play::ui::frame::steps {

namespace {

namespace ov = vey_render::overlay;
namespace proto = vey_protocol;
using vey_shader_common::GridPos;
using vey_shader_common::vec3;

using palette::packed;

// Shared by the own, friendly and enemy styles of the viewer's part, so the three differ in colour
// alone.
constexpr float kRelationWidth = 1.5f;
constexpr std::uint32_t kOwn = packed(palette::kOwn);
constexpr std::uint32_t kFriendly = packed(palette::kTeam);
constexpr std::uint32_t kEnemy = packed(palette::kAlarm);
// Every other player's ship, for a viewer on no team.
constexpr std::uint32_t kNeutral = packed(palette::kText);
constexpr float kLeaderSeconds = 10.0f;

constexpr std::uint32_t kWhite = packed(palette::kWhite);
// The second argument of `packed` is an opacity in percent: 15 gives an alpha of 38 out of 255.
// This style also serves the orbit and formation slot drafts, not just drafted paths.
constexpr std::uint32_t kDraftCourse = packed(palette::kWhite, 90);
constexpr std::uint32_t kSelectedCourse = packed(palette::kText, 90);
constexpr std::uint32_t kCourse = packed(palette::kText, 30);
constexpr std::uint32_t kDropLine = packed(palette::kText, 30);
constexpr std::uint32_t kBuried = packed(palette::kAlarm);
// (236, 239, 241, 38)
constexpr std::uint32_t kExtraSegment = packed(palette::kText, 15);
constexpr std::uint32_t kOtherWaypoint = packed(palette::kText, 50);
constexpr std::uint32_t kArrow = packed(palette::kWhite, 85);
constexpr std::uint32_t kInsert = packed(palette::kText, 55);
constexpr std::uint32_t kFormationLink = packed(palette::kTeam, 55);
constexpr std::uint32_t kFormationHalo = packed(palette::kTeam);
constexpr std::uint32_t kSphere = packed(palette::kPale, 45);
constexpr std::uint32_t kWaypointHologram = packed(palette::kShield, 30);
constexpr std::uint32_t kDraftHologram = packed(palette::kWhite, 55);

// A leg must be longer than this on screen to get an insert dot; a leg of exactly 40 pixels gets
// none.
constexpr float kInsertLeastPx = 40.0f;
constexpr float kGridStepM = 1.0f / 128.0f;

// The flags fill the last three members of `ov::Style` by position, so their order here must stay
// that of the struct.
constexpr ov::Style style(std::uint32_t colour, float width, bool first = false, bool second = false,
                          bool third = false) {
  return ov::Style{colour, width, first, second, third};
}

ov::Style ring_style(tactical::RingOf of) {
  switch (of) {
    case tactical::RingOf::Plane: return style(packed(palette::kText, 20), 1.0f);
    case tactical::RingOf::Radar: return style(packed(palette::kText, 22), 1.0f);
    case tactical::RingOf::Lasers:
    case tactical::RingOf::Missiles: return style(packed(palette::kText, 42), 1.0f);
    case tactical::RingOf::Pd: return style(packed(palette::kText, 16), 1.0f);
  }
  // Reached only by a value outside the named cases. Colour 0 has every channel at zero, alpha
  // included.
  return style(0, 1.0f);
}

// The angle between two bearing ticks, in degrees.
std::uint16_t bearing_step(settings::BearingLabels labels) {
  switch (labels) {
    case settings::BearingLabels::Off: return 30;  // labels off still tick every 30°
    case settings::BearingLabels::Every90: return 90;
    case settings::BearingLabels::Every45: return 45;
    case settings::BearingLabels::Every30: return 30;
    case settings::BearingLabels::Every15: return 15;
    case settings::BearingLabels::Every10: return 10;
  }
  return 30;
}

ov::AnchorRequest at(GridPos place) { return ov::target::Fixed{place}; }
ov::AnchorRequest at(proto::ShipId ship) { return ov::target::Ship{ship}; }

// The draft's centre is a variant of three, so once the place and the ship are ruled out
// `std::get` can't throw. A ship or rock centre stays an anchor by id and isn't turned into a
// place here.
ov::AnchorRequest orbit_centre(const std::variant<GridPos, proto::ShipId, std::uint32_t>& centre) {
  if (const auto* place = std::get_if<GridPos>(&centre)) return at(*place);
  if (const auto* ship = std::get_if<proto::ShipId>(&centre)) return at(*ship);
  return ov::target::Placed{std::get<std::uint32_t>(centre)};
}

// The same mapping for a centre in protocol form, so a drafted orbit and an ordered one get the
// same kinds of anchor.
ov::AnchorRequest orbit_centre(const proto::OrbitCentre& centre) {
  if (const auto* point = std::get_if<proto::orbit_centre::Point>(&centre)) return at(point->at.grid());
  if (const auto* ship = std::get_if<proto::orbit_centre::Ship>(&centre)) return at(ship->ship);
  return ov::target::Placed{std::get<proto::orbit_centre::Rock>(centre).rock};
}

std::array<float, 3> array_of(vec3 v) { return {v.x, v.y, v.z}; }

// The frame's shared reads: the picture, the viewer and its team, the settings.
struct Compose {
  // Filled by position in `compose_overlays`, so the order of these members matters. All but
  // `team` are references, so a `Compose` must not outlive the call that makes it.
  const Ui& ui;
  const FrameIn& in;
  const camera::Projection& projection;
  const Derived& derived;
  const Marks& marks;
  std::vector<ov::Overlay>& entries;
  std::vector<std::vector<GridPos>>& spare_points;  // the last frame's path points, for their room
  // Read once from `in`, which has to be declared above it to be initialised first. None means the
  // viewer is on no team.
  std::optional<proto::Team> team = in.view.team();

  const picture::Contents& contents() const { return in.view.contents(); }
  // Each entry is made in its place in the list: a frame adds hundreds, and building the kind's
  // variant on the side to move it in cost more than the rest of composing.
  template <class Kind>
  void add(ov::AnchorRequest target, Kind&& kind) {
    // Growing the list can move its entries, so neither argument may refer to an entry already in
    // it, and this reference must not be kept past the next `add`.
    ov::Overlay& entry = entries.emplace_back();
    entry.target = target;
    // A ready variant is assigned whole; a single kind is built inside the entry's own variant.
    // Forwarding moves a temporary, such as a path with its point list, and copies a named value,
    // such as the white halo that `halos` uses more than once.
    if constexpr (std::is_same_v<std::remove_cvref_t<Kind>, ov::OverlayKind>) {
      entry.kind = std::forward<Kind>(kind);
    } else {
      entry.kind.template emplace<std::remove_cvref_t<Kind>>(std::forward<Kind>(kind));
    }
  }
  // The setting is tested here, so callers ask for a drop line without checking it themselves.
  void drop_line(ov::AnchorRequest target) {
    if (in.settings.drop_lines) add(target, ov::entry::DropLine{style(kDropLine, 1.0f)});
  }

  bool held_with_motion(proto::ShipId ship) const {
    const picture::HeldShip* held = contents().ships.held(ship);
    return held != nullptr && held->motion().has_value();
  }

  // Ownership is tested before the team, so a viewer on no team still sees their own ships in the
  // own colour and all others as neutral. With a team, equal team bytes mean friendly and anything
  // else enemy.
  std::uint32_t relation(std::optional<proto::PlayerId> owner, std::uint8_t ship_team) const {
    if (owner && owner == contents().viewer) return kOwn;
    if (!team) return kNeutral;
    return ship_team == picture::team_byte(*team) ? kFriendly : kEnemy;
  }
  // A ship the viewer doesn't see at the moment counts as neutral, since neither its owner nor its
  // team can be read.
  std::uint32_t ship_relation(proto::ShipId ship) const {
    const auto seen = contents().ships.seen(ship, contents().viewer);
    if (!seen) return kNeutral;
    return relation(seen->owner, picture::team_byte(seen->team));
  }
  // A volley is the viewer's own while its launcher is still held with a motion and seen as
  // theirs. Otherwise no owner is passed on, so the team byte alone decides and the result can't
  // be the own colour.
  std::uint32_t volley_relation(const ShownVolley& volley) const {
    if (volley.facts.launcher && held_with_motion(*volley.facts.launcher)) {
      if (const auto seen = contents().ships.seen(*volley.facts.launcher, contents().viewer);
          seen && seen->owner && seen->owner == contents().viewer) {
        return kOwn;
      }
    }
    return relation(std::nullopt, volley.facts.team);
  }

  // The hull length of the class (its body's), none when the class or its body is not known.
  std::optional<float> class_length(proto::ClassId class_id) const {
    const proto::ShipClass* ship_class = contents().classes.find(class_id);
    if (ship_class == nullptr) return std::nullopt;
    const auto& bodies = in.view.tables().bodies;
    const auto body = bodies.find(ship_class->asset);
    if (body == bodies.end() || body->second == nullptr) return std::nullopt;
    return body->second->length_m();
  }

  // Points into the draft slot, which composing reads through a const `Ui`; null when another
  // draft or none is open.
  const PathDraft* path_draft() const {
    const auto* path = std::get_if<drafting::Path>(&ui.drafts.slot);
    return path != nullptr ? &path->draft : nullptr;
  }

  // Groups 1 to 3, one drawn course.
  void course(const tactical::Drawn& drawn) {
    const PathDraft* draft = path_draft();
    const bool drafted = draft != nullptr && draft->ship == drawn.ship;
    // A draft wins over selection, and selection over the plain style. The first flag is set on
    // any drafted course, and on the others only while the course is pending.
    ov::Style course_style = drafted         ? style(kDraftCourse, 1.0f, true)
                             : drawn.selected ? style(kSelectedCourse, 1.0f, drawn.pending)
                                              : style(kCourse, 1.0f, drawn.pending);
    if (const auto* path = std::get_if<tactical::shape::Path>(&drawn.shape)) {
      if (path->extra) add(at(path->extra->first), ov::entry::Line{at(path->extra->second), style(kExtraSegment, 1.0f, false), 0.0f});
      ov::entry::Path line{{}, course_style};
      if (!spare_points.empty()) {
        // Lists in the spare room were emptied before they went in, so the points below are
        // appended to an empty list that still has its capacity. With no spare left, the path
        // starts with a fresh list.
        line.points = std::move(spare_points.back());
        spare_points.pop_back();
      }
      for (const PathPoint& point : path->points) line.points.push_back(point.at);
      add(at(drawn.ship), std::move(line));
      // The buried stretches of all courses share one list, so it is filtered by ship for each
      // course. They are added after the path, as entries of their own.
      for (const BuriedLine& buried : derived.buried) {
        if (buried.ship == drawn.ship) add(at(buried.from), ov::entry::Line{at(buried.to), style(kBuried, 1.0f, false, true), 0.0f});
      }
      // The draft is passed only for the ship it belongs to; its selected index means nothing on
      // another ship's course.
      waypoints(drawn, *path, drafted ? draft : nullptr);
    } else if (const auto* orbit = std::get_if<tactical::shape::Orbit>(&drawn.shape)) {
      const ov::AnchorRequest centre = orbit_centre(orbit->centre);
      add(centre, ov::entry::Ring{array_of(orbit->normal), course_style, orbit->radius_m, 0});
      drop_line(centre);
    } else if (const auto* approach = std::get_if<tactical::shape::Approach>(&drawn.shape)) {
      // FIXME: the class rows carry no approach distance yet: the line runs whole and no ring
      // shows the distance held.
      add(at(drawn.ship), ov::entry::Line{at(approach->ship), course_style, 0.0f});
    }
  }

  // The hull length is looked up once, as all points belong to one ship. Without it the points are
  // still marked, but no facing arrows are drawn.
  void waypoints(const tactical::Drawn& drawn, const tactical::shape::Path& path, const PathDraft* draft) {
    const std::optional<float> length = class_length(proto::ClassId{drawn.class_id});
    for (std::size_t i = 0; i < path.points.size(); ++i) {
      const PathPoint& point = path.points[i];
      // The point being edited gets a ring in place of its dot, whatever is hovered or selected.
      if (draft != nullptr && draft->selected == i) {
        add(at(point.at), ov::entry::ScreenRing{style(kWhite, 1.5f), 6.0f, 0.0f});
      } else {
        const auto* handle = ui.hover.under ? std::get_if<under::Handle>(&ui.hover.under->is) : nullptr;
        const bool hovered = handle != nullptr && *handle == under::Handle{drawn.ship, point.id.value};
        const bool selected = ui.selection.waypoint && ui.selection.waypoint->ship == drawn.ship &&
                              ui.selection.waypoint->waypoint == point.id;
        // Hover or selection of the waypoint outranks selection of its ship. A hovered point on an
        // unselected ship gets size 7 but keeps the dimmer colour, since colour follows the ship
        // alone.
        const float size = hovered || selected ? 7.0f : drawn.selected ? 5.5f : 4.0f;
        add(at(point.at), ov::entry::Dot{style(drawn.selected ? kWhite : kOtherWaypoint, 1.5f), size, std::nullopt});
      }
      drop_line(at(point.at));
      if (point.facing && length) {
        // Only an aim given as a fixed direction gets an arrow here; `holograms` resolves the
        // other kinds of aim as well.
        if (const auto* direction = std::get_if<proto::aim::Direction>(&point.facing->aim)) {
          const vec3 d = tactical::octahedral(direction->direction.u, direction->direction.v);
          // The arrow is four hull lengths long: a hull of 50 m gives 200 m.
          add(at(point.at), ov::entry::Arrow{array_of(d), style(kArrow, 1.0f), 4.0f * *length});
        }
      }
    }
  }

  // Group 4: a dot in the middle of each long leg of the selected ship's course, where a click
  // inserts a point; not on the two legs that meet at the drafted point.
  void insert_marks() {
    if (!ui.selection.ship) return;
    const PathDraft* draft = path_draft();
    const bool editing = draft != nullptr && draft->ship == *ui.selection.ship;
    for (const LegMark& leg : marks.legs) {
      // Written as a negated comparison so that a screen length that is not a number is skipped
      // too.
      if (leg.ship != *ui.selection.ship || !(leg.screen_length > kInsertLeastPx)) continue;
      // With point 2 being edited, legs 2 and 3 get no dot.
      if (editing && (leg.index == draft->selected || leg.index == draft->selected + 1)) continue;
      // The middle is the start moved by half the offset in metres: an offset of (100, 0, 40)
      // moves it by (50, 0, 20). A move that yields no grid place leaves the leg without a dot.
      const auto middle = leg.from.moved(camera::offset_m(leg.from, leg.to) * 0.5f);
      if (middle) add(at(*middle), ov::entry::Dot{style(kInsert, 1.0f), 4.0f, 2.5f});
    }
  }

  // Group 5.
  void hovered_leg() {
    // Nothing is marked while the camera is dragged or a waypoint is moved, though a leg may still
    // be recorded as hovered.
    if (ui.camera.drag_anchor || ui.drafts.move || !ui.hover.under) return;
    if (const auto* leg = std::get_if<under::Leg>(&ui.hover.under->is)) {
      add(at(leg->point), ov::entry::Dot{style(kWhite, 1.5f), 6.0f, 3.5f});
    }
  }

  // The movement the ship shows: its movement order on the way, else the standing one.
  const proto::Movement* shown_movement(const picture::SeenShip& ship) const {
    // The result points into the watch's record or the ship's standing orders, so it is for use at
    // once and not to be stored. Null means neither source has a movement.
    const auto& shown = ui.watch.shown.ships();
    if (const auto found = shown.find(ship.ship); found != shown.end() && found->second.movement) {
      const OrderStatus& status = found->second.movement->status;
      // An order in any other state no longer speaks for the ship, and the standing movement is
      // used instead.
      if (std::holds_alternative<picture::orders::order_status::Pending>(status) ||
          std::holds_alternative<picture::orders::order_status::LinkLost>(status)) {
        return &found->second.movement->value;
      }
    }
    return ship.standing != nullptr ? &ship.standing->movement : nullptr;
  }

  // Group 6, over the viewer's own ships.
  void formation_links(std::span<const picture::SeenShip> own) {
    for (const picture::SeenShip& ship : own) {
      const proto::Movement* movement = shown_movement(ship);
      const auto* formation = movement != nullptr ? std::get_if<proto::movement::Formation>(movement) : nullptr;
      if (formation == nullptr) continue;
      add(at(ship.ship), ov::entry::Line{at(formation->leader), style(kFormationLink, 1.0f), 0.0f});
      // The halo goes on the follower, not the leader, so selecting a leader lights up the ships
      // in its formation. With nothing selected the comparison is false.
      if (ui.selection.ship == formation->leader) add(at(ship.ship), ov::entry::Halo{style(kFormationHalo, 1.5f)});
    }
  }

  // Group 7: where the selected ship is told to face.
  void selected_facing() {
    // Three sources are tried in turn: the facing order being shown, the standing facing if the
    // ship is the viewer's, and the end facing kept by the watch. The first that has a facing
    // wins.
    if (!ui.selection.ship || !held_with_motion(*ui.selection.ship)) return;
    const proto::ShipId ship = *ui.selection.ship;
    const auto seen = contents().ships.seen(ship, contents().viewer);
    if (!seen) return;
    const auto length = class_length(seen->class_id);
    if (!length) return;
    std::optional<proto::Facing> facing;
    const auto& shown = ui.watch.shown.ships();
    // An order on record may hold no facing; it then falls through to the next source rather than
    // ending the search.
    if (const auto found = shown.find(ship); found != shown.end() && found->second.facing && found->second.facing->value) {
      facing = *found->second.facing->value;
    } else if (seen->owner && seen->owner == contents().viewer && seen->standing != nullptr && seen->standing->facing) {
      facing = *seen->standing->facing;
    } else if (const auto kept = ui.watch.ships.find(ship); kept != ui.watch.ships.end() && kept->second.end_facing) {
      facing = kept->second.end_facing;
    }
    if (!facing) return;
    const auto place = camera::drawn_at(ship, in.view, projection, in.time);
    if (!place) return;
    // An aim may depend on where the ship is, so it is resolved from the place the ship is drawn
    // at in this frame. An aim that gives no direction draws nothing.
    const auto direction = tactical::aim_direction(facing->aim, in.view, ui.watch.volleys, place->place, in.time);
    if (!direction) return;
    add(at(ship), ov::entry::Arrow{array_of(*direction), style(kArrow, 1.0f), 6.0f * *length});
  }

  // Groups 8 and 9: the open draft, and the facing sphere around a heading being aimed.
  void draft() {
    // Set only by the two drafts that aim a heading, a path's and a facing's; the orbit and
    // formation drafts leave it empty and so get no sphere.
    std::optional<GridPos> sphere_at;
    if (const PathDraft* path = path_draft()) {
      // The index is checked because the selected point may lie past the end of the list, as it
      // does when the path has no points.
      if (path->heading && path->selected < path->points.size()) {
        const GridPos point = path->points[path->selected].at.grid();
        add(at(point), ov::entry::Line{at(path->heading->aim_place), style(kArrow, 1.0f), 0.0f});
        sphere_at = point;
      }
    } else if (const auto* facing = std::get_if<drafting::Facing>(&ui.drafts.slot)) {
      if (ui.selection.ship) {
        add(at(*ui.selection.ship), ov::entry::Line{at(facing->draft.aim_place), style(kArrow, 1.0f), 0.0f});
        if (const auto place = camera::drawn_at(*ui.selection.ship, in.view, projection, in.time)) sphere_at = place->place;
      }
    } else if (const auto* orbit = std::get_if<drafting::OrbitRadius>(&ui.drafts.slot)) {
      const ov::AnchorRequest centre = orbit_centre(orbit->draft.centre);
      const vec3 normal = tactical::octahedral(orbit->draft.normal.u, orbit->draft.normal.v);
      add(centre, ov::entry::Ring{array_of(normal), style(kDraftCourse, 1.0f, true), orbit->draft.radius_m, 0});
      drop_line(centre);
    } else if (const auto* slot = std::get_if<drafting::FormationSlot>(&ui.drafts.slot)) {
      if (const auto lead = camera::drawn_at(slot->lead, in.view, projection, in.time)) {
        // The slot is an offset in the lead's own frame, so it is turned by the lead's drawn
        // rotation before it is added. The drafted place therefore swings round as the lead turns.
        const auto place = lead->place.moved(vey_shader_common::rotate(lead->rotation, slot->slot));
        if (place) {
          add(at(slot->lead), ov::entry::Line{at(*place), style(kDraftCourse, 1.0f, true), 0.0f});
          if (ui.selection.ship) add(at(*ui.selection.ship), ov::entry::Line{at(*place), style(kDraftCourse, 1.0f, true), 0.0f});
          drop_line(at(*place));
        }
      }
    }
    if (sphere_at && in.settings.facing_picker == settings::FacingPicker::Sphere) {
      const vec3 off = camera::offset_m(projection.pose.eye, *sphere_at);
      // The radius grows with the distance from the eye, which keeps the sphere about the same
      // size on screen: 1000 m away gives 90 m. Closer than about 333 m the floor of 30 m takes
      // over, so at 200 m it is 30 and not 18.
      const float radius = std::fmax(0.09f * std::sqrt(off.x * off.x + off.y * off.y + off.z * off.z), 30.0f);
      // Three rings, one square to each axis, stand for the sphere.
      for (const vec3 normal : {vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 1.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f)}) {
        add(at(*sphere_at), ov::entry::Ring{array_of(normal), style(kSphere, 1.0f, false, true), radius, 0});
      }
    }
  }

  // Group 10: the selected ship's class drawn where it will face, at each faced waypoint and at
  // the heading being drafted.
  void holograms() {
    if (!in.settings.holograms || !ui.selection.ship) return;
    const auto seen = contents().ships.seen(*ui.selection.ship, contents().viewer);
    if (!seen) return;
    const auto attitude_of = [](vec3 d, std::uint16_t roll) {
      // The roll is a 16-bit share of a full turn: 16384 is a quarter turn, about 1.571 radians.
      // The largest value stays just short of a whole turn.
      const float radians = static_cast<float>(roll) / 65536.0f * 6.2831855f;
      const vec3 up = vey_shader_common::dorsal_for(d, vey_shader_common::vec4(0.0f, 0.0f, 0.0f, 1.0f), radians);
      const auto q = vey_shader_common::attitude(d, up);
      return std::array<float, 4>{q.x, q.y, q.z, q.w};
    };
    for (const tactical::Drawn& drawn : derived.courses) {
      if (drawn.ship != *ui.selection.ship) continue;
      const auto* path = std::get_if<tactical::shape::Path>(&drawn.shape);
      if (path == nullptr) continue;
      for (const PathPoint& point : path->points) {
        if (!point.facing) continue;
        // The aim is resolved from the waypoint, not from where the ship is now, so the hologram
        // faces as the ship would from there.
        const auto direction = tactical::aim_direction(point.facing->aim, in.view, ui.watch.volleys, point.at, in.time);
        if (!direction) continue;
        const std::uint16_t roll = point.facing->roll ? *point.facing->roll : 0;
        add(at(point.at), ov::entry::Hologram{seen->class_id.value, attitude_of(*direction, roll), style(kWaypointHologram, 1.0f)});
      }
    }
    // What `tactical::hologram` gives takes precedence, and the open facing draft is looked at
    // only when it gives nothing, so at most one drafted hologram is added.
    if (const auto drafted = tactical::hologram(ui, in.settings, in.view, in.time)) {
      std::optional<GridPos> place;
      // A draft tied to a waypoint is drawn there; without one it stands at the ship's drawn
      // place.
      if (drafted->point) {
        place = drafted->point->second;
      } else if (const auto drawn = camera::drawn_at(*ui.selection.ship, in.view, projection, in.time)) {
        place = drawn->place;
      }
      if (place) {
        if (const auto d = tactical::aim_direction(drafted->aim, in.view, ui.watch.volleys, *place, in.time)) {
          add(at(*place), ov::entry::Hologram{seen->class_id.value, attitude_of(*d, drafted->roll), style(kDraftHologram, 1.0f, false, true)});
        }
      }
    } else if (const auto* facing = std::get_if<drafting::Facing>(&ui.drafts.slot)) {
      if (const auto drawn = camera::drawn_at(*ui.selection.ship, in.view, projection, in.time)) {
        // An aim set in the draft wins; until there is one, the draft's plain direction is wrapped
        // as an aim so that both go through the same resolution.
        const proto::Aim aim = facing->draft.aim ? *facing->draft.aim : proto::Aim{proto::aim::Direction{facing->draft.direction}};
        if (const auto d = tactical::aim_direction(aim, in.view, ui.watch.volleys, drawn->place, in.time)) {
          // Anchored to the ship by id, while the drafted hologram above is fixed at the place
          // worked out for it.
          add(at(*ui.selection.ship), ov::entry::Hologram{seen->class_id.value, attitude_of(*d, facing->draft.roll), style(kDraftHologram, 1.0f, false, true)});
        }
      }
    }
  }

  // None for any other kind of item, which then gets neither a halo nor a pick ring.
  static std::optional<ov::AnchorRequest> item_target(const Item& item) {
    if (const auto* ship = std::get_if<item::Ship>(&item.is)) return at(ship->ship);
    if (const auto* rock = std::get_if<item::Rock>(&item.is)) return ov::target::Placed{rock->index};
    if (const auto* volley = std::get_if<item::Volley>(&item.is)) return ov::target::Missile{volley->volley};
    return std::nullopt;
  }

  // Group 11.
  void halos() {
    const ov::entry::Halo white{style(kWhite, 1.0f)};
    if (ui.selection.ship) add(at(*ui.selection.ship), ov::entry::Halo{style(kWhite, 2.0f)});
    if (ui.selection.item) {
      if (const auto target = item_target(*ui.selection.item)) add(*target, white);
    }
    const camera::Followed& followed = ui.camera.rig.followed();
    if (ui.camera.rig.follow_state() != camera::Follow::Free && followed.kind == camera::Followed::Kind::Volley) {
      // The followed id is a raw number, so it must first pass as a missile id; one that doesn't
      // gets no halo.
      if (const auto missile = proto::MissileId::make(followed.id)) {
        const Item followed_item{item::Volley{*missile}};
        // A followed volley that is also the selected item already has this halo from above.
        if (ui.selection.item != followed_item) add(ov::target::Missile{*missile}, white);
      }
    }
    if (!ui.hover.under) return;
    if (const auto* volley = std::get_if<under::Volley>(&ui.hover.under->is)) {
      // The hover names just the missile, and the colour needs the volley's facts, so a volley no
      // longer among those shown gets no halo.
      const auto shown = std::ranges::find(ui.watch.volleys, volley->missile, &ShownVolley::missile);
      if (shown != ui.watch.volleys.end()) {
        add(ov::target::Missile{volley->missile}, ov::entry::Halo{style(volley_relation(*shown), 1.0f)});
      }
    } else if (const auto* ship = std::get_if<under::Ship>(&ui.hover.under->is)) {
      // The selected ship keeps its white halo and gets no second one in its relation's colour.
      if (ship->ship != ui.selection.ship && held_with_motion(ship->ship)) {
        add(at(ship->ship), ov::entry::Halo{style(ship_relation(ship->ship), 1.0f)});
      }
    }
  }

  // Group 13: every item the pick state takes, the one under the cursor bolder.
  void pick_items() {
    if (!derived.look) return;
    const std::uint32_t colour = pass::straight(derived.look->colour);
    for (const Item& candidate : derived.look->candidates) {
      const auto target = item_target(candidate);
      if (!target) continue;
      bool under = false;
      if (ui.hover.under) {
        // The hovered thing is wrapped as an `Item` and compared whole, so a ship and a rock that
        // share a number don't match.
        if (const auto* ship = std::get_if<under::Ship>(&ui.hover.under->is); ship && candidate == Item{item::Ship{ship->ship}}) under = true;
        if (const auto* rock = std::get_if<under::Rock>(&ui.hover.under->is); rock && candidate == Item{item::Rock{rock->rock}}) under = true;
        if (const auto* v = std::get_if<under::Volley>(&ui.hover.under->is); v && candidate == Item{item::Volley{v->missile}}) under = true;
      }
      const ov::Style look = under ? style(colour, 3.0f) : style(colour, 1.5f, true, false, true);
      add(*target, ov::entry::ScreenRing{look, 16.0f, 8.0f});
    }
  }
};

}  // namespace

// Fills the settings and relation styles that don't depend on the composed entries; the entries,
// rings and bearings are left alone.
void viewer_overlays(const Drafts& drafts, const FrameIn& in, vey_render::overlay::Overlays& overlays) {
  const auto team = in.view.team();
  overlays.viewer = in.view.contents().viewer;
  // The field needs some team, so a viewer on none gets Bravo. This shows no false sides, because
  // the friendly and enemy styles below are then both neutral.
  overlays.team = team.value_or(vey_protocol::Team::Bravo);
  overlays.own = {kOwn, kRelationWidth};
  overlays.friendly = {team ? kFriendly : kNeutral, kRelationWidth};
  overlays.enemy = {team ? kEnemy : kNeutral, kRelationWidth};
  overlays.leader_s = in.settings.velocity_leaders ? std::optional<float>(kLeaderSeconds) : std::nullopt;
  overlays.class_icons = in.settings.class_icons;
  overlays.drop_lines = in.settings.drop_lines;
  // Moving a waypoint counts as path editing even with no path draft open.
  overlays.path_editing = std::holds_alternative<drafting::Path>(drafts.slot) || drafts.move.has_value();
}

// `overlays` still holds the last frame's record on entry and is rebuilt in place. The calls below
// append to one list, so their order is the order of the groups, and moving one changes the order
// in which the renderer receives the entries.
void compose_overlays(const Ui& ui, const FrameIn& in, const camera::Projection& projection, const Derived& derived,
                      const Marks& marks, std::span<const picture::SeenShip> own, ov::Overlays& overlays,
                      std::vector<std::vector<GridPos>>& spare_points) {
  // The paths' point lists go back to the spare room before the entries go.
  for (ov::Overlay& entry : overlays.entries) {
    // This has to run before the clear below, which would destroy the paths and free their point
    // lists. Only the lists are saved, emptied but with their capacity.
    if (auto* path = std::get_if<ov::entry::Path>(&entry.kind)) {
      path->points.clear();
      spare_points.push_back(std::move(path->points));
    }
  }
  overlays.entries.clear();
  Compose compose{ui, in, projection, derived, marks, overlays.entries, spare_points};
  for (const tactical::Drawn& drawn : derived.courses) compose.course(drawn);
  compose.insert_marks();
  compose.hovered_leg();
  compose.formation_links(own);
  compose.selected_facing();
  compose.draft();
  compose.holograms();
  compose.halos();
  // Group 12 writes straight into the list that `compose` also refers to, so it lands between the
  // halos and the pick rings.
  tactical::lock_marks(ui, in.settings, in.view, in.time, overlays.entries);
  compose.pick_items();
  const tactical::RingSet& plane = derived.rings;
  // Group 14: a drop line at the camera's focus, left out when the reference plane is itself
  // centred on the camera's target. The setting is tested here since this goes through `add` and
  // not `drop_line`.
  if (in.settings.drop_lines && plane.kind != tactical::PlaneCentre::CameraTarget) {
    compose.add(at(ui.camera.rig.focus()), ov::entry::DropLine{style(kDropLine, 1.0f)});
  }

  overlays.rings.clear();
  for (const tactical::Ring& ring : plane.rings) overlays.rings.push_back({ring.radius_m, ring_style(ring.of)});
  // Anchored to the ship when the plane is centred on one, else to the plane's fixed centre.
  overlays.spoke = derived.plane_ship ? at(*derived.plane_ship) : at(plane.centre);
  // Reset first because the record is reused: a plane without a step must not keep the last
  // frame's ticks.
  overlays.bearings.reset();
  if (plane.step) {
    // The two lengths scale with the plane's step: a step of 500 gives 250 and 3000.
    overlays.bearings = ov::BearingTicks{bearing_step(in.settings.bearing_labels), 0.5f * *plane.step, 6.0f * *plane.step};
  }
  overlays.target = at(ui.camera.rig.focus());
  viewer_overlays(ui.drafts, in, overlays);
  tactical::class_marks(in.view, in.settings.loaded_hull_marks, overlays.class_marks);
}

}  // namespace vey_client::play::ui::frame::steps
