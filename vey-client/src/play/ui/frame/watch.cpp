// The frame's watches over the match: toasts, paths, the selection, the match start and the
// play area's edge ("ui.toasts" to "ui.watch_edge").
#include <algorithm>

#include <fmt/format.h>

#include "vey-asset/src/field.hpp"
#include "vey-client/src/play/ui/frame/steps.hpp"
#include "vey-client/src/play/ui/seen.hpp"

namespace vey_client::play::ui::frame::steps {

namespace {

namespace proto = vey_protocol;

// The toasts of a lost own ship; "{}" the ship's name, then the shooter's.
constexpr std::string_view kDestroyedBy = "{} destroyed by {}";
constexpr std::string_view kDestroyedByEdge = "{} destroyed by the play area's edge";
constexpr std::string_view kTheStation = "the station";
constexpr std::string_view kUnknownPlayer = "?";

// Player 0 stands for the station and is answered before the lobby is searched; an id that no seat
// holds gives the "?" fallback.
std::string owner_name(const picture::Contents& contents, std::uint64_t player) {
  if (player == 0) return std::string(kTheStation);
  for (const auto& [id, seated] : contents.lobby) {
    if (id.value() == player) return std::string(seated.name.text());
  }
  return std::string(kUnknownPlayer);
}

// The tick at which the match starts or started, while it counts down or runs.
std::optional<proto::Tick> start_tick(const proto::MatchStatus& status) {
  // If a match begins at the tick its countdown named, both states give the same value, and
  // `watch_station` doesn't place the camera a second time.
  if (const auto* starting = std::get_if<proto::match_status::Starting>(&status)) return starting->at;
  if (const auto* running = std::get_if<proto::match_status::Running>(&status)) return running->began;
  return std::nullopt;
}

}  // namespace

std::span<const picture::SeenShip> own_ships(std::span<const picture::SeenShip> seen, const PictureView& view) {
  const picture::Contents& contents = view.contents();
  // The own ships lead the list: the walk stops at the first that is another's.
  const auto others = std::ranges::find_if(seen, [&](const picture::SeenShip& s) { return s.owner != contents.viewer; });
  // This is a view into `seen`, not a copy, so it must not outlive that storage. With three own
  // ships ahead of five others it spans three; if the first ship is another's, it is empty.
  return seen.first(static_cast<std::size_t>(others - seen.begin()));
}

void toasts(Watch& watch, Notices& notices, const FrameIn& in) {
  if (in.orders != nullptr) {
    for (const OrderToast& toast : watch.shown.update(*in.orders)) {
      notices.notes.toast(toast.words(in.view), ToastKind::Flagged, in.now);
    }
  }
  const picture::Contents& contents = in.view.contents();
  for (const picture::LostShip& lost : in.view.take_lost()) {
    const std::string name = numbered_name(contents.classes, lost.class_id, lost.number);
    switch (lost.end_kind) {
      case picture::ShipEndKind::DestroyedByPlayer:
        // `fmt::runtime` skips the compile-time check, so the placeholders must match the
        // arguments by hand: two here, one for the edge text. Too few arguments would throw at run
        // time.
        notices.notes.toast(fmt::format(fmt::runtime(kDestroyedBy), name, owner_name(contents, lost.end_value)),
                       ToastKind::Flagged, in.now);
        break;
      case picture::ShipEndKind::Removed: break;
      case picture::ShipEndKind::PlayAreaEdge:
        notices.notes.toast(fmt::format(fmt::runtime(kDestroyedByEdge), name), ToastKind::Flagged, in.now);
        break;
    }
  }
}

void watch_paths(Watch& watch, const FrameIn& in, std::span<const picture::SeenShip> own_seen) {
  const picture::Contents& contents = in.view.contents();
  const auto seen = [&](proto::ShipId ship) { return contents.ships.seen(ship, contents.viewer).has_value(); };
  // Both stores are pruned by the same test before the loop, so neither keeps state for a ship the
  // viewer no longer sees.
  std::erase_if(watch.ships, [&](const auto& entry) { return !seen(entry.first); });
  watch.shown.keep_ships(seen);
  for (const picture::SeenShip& own : own_seen) {
    const proto::Movement* movement = own.standing != nullptr ? &own.standing->movement : nullptr;
    // Whether the watch will take a new path, told before it does, without copying the old one.
    static const std::vector<proto::Waypoint> kNoPath;
    const auto* held_path = movement != nullptr ? std::get_if<proto::movement::Path>(movement) : nullptr;
    // This lookup and the comparison below must come before `watch`, which may replace the stored
    // path. A ship without an entry counts as changed, and one not on a path is compared as having
    // an empty path.
    const auto before = watch.shown.ships().find(own.ship);
    const bool changed = before == watch.shown.ships().end() ||
                         (held_path != nullptr ? held_path->path.waypoints() : kNoPath) != before->second.path;
    (void)watch.shown.watch(own.ship, movement);
    const std::vector<proto::Waypoint>& path = watch.shown.ships().at(own.ship).path;
    // With no new path, a ship that holds or has no movement keeps the end facing it already has.
    if (!changed && (movement == nullptr || std::holds_alternative<proto::movement::Holding>(*movement))) continue;
    if (changed && contents.ships.moving(own.ship) && !path.empty() && path.back().facing) {
      // The index creates the ship's entry when there is none; the other branch uses `find`, so
      // clearing never adds an empty one.
      watch.ships[own.ship].end_facing = path.back().facing;
    } else if (const auto kept = watch.ships.find(own.ship); kept != watch.ships.end()) {
      kept->second.end_facing.reset();
    }
  }
}

void keep_selection(Selection& selection, Hover& hover, const Drafts& drafts, const Watch& watch, const FrameIn& in,
                    std::span<const picture::SeenShip> own) {
  const picture::Contents& contents = in.view.contents();
  const std::optional<proto::ShipId> was = selection.ship;
  if (!selection.ship) {
    if (!own.empty()) selection.ship = own.front().ship;
  } else if (std::ranges::none_of(own, [&](const auto& s) { return s.ship == *selection.ship; })) {
    // Own ships are in ascending id order, so this finds the next higher id, and past the last it
    // wraps to the first. With 3, 5 and 9, losing 5 selects 9, and losing 9 selects 3.
    const auto after = std::ranges::find_if(own, [&](const auto& s) { return s.ship > *selection.ship; });
    if (after != own.end()) {
      selection.ship = after->ship;
    } else if (!own.empty()) {
      selection.ship = own.front().ship;
    } else {
      selection.ship.reset();
    }
  }
  // A waypoint picked under the former ship doesn't carry over to the new one.
  if (selection.ship != was) selection.waypoint.reset();

  const std::size_t rocks = in.view.picture().field().rocks.size();
  // One test serves both the selected item and the radial menu. The last case takes the item to be
  // a volley, and `std::get` throws on any other kind, so a new item kind needs its own branch
  // above.
  const auto gone = [&](const Item& item) {
    if (const auto* ship = std::get_if<item::Ship>(&item.is)) return !contents.ships.moving(ship->ship);
    if (const auto* rock = std::get_if<item::Rock>(&item.is)) return rock->index >= rocks;
    const auto volley = std::get<item::Volley>(item.is).volley;
    return std::ranges::none_of(watch.volleys, [&](const ShownVolley& v) { return v.missile == volley; });
  };
  if (selection.item && gone(*selection.item)) selection.item.reset();

  if (selection.waypoint) {
    bool kept = false;
    if (const auto ship = selection.waypoint->ship; ship && contents.ships.moving(*ship)) {
      if (const auto seen = contents.ships.seen(*ship, contents.viewer)) {
        std::vector<PathPoint> points;
        // The points come from the watched paths and the open drafts, so `watch_paths` has to run
        // earlier in the frame or a waypoint would be judged against an old path.
        shown_points(watch.shown, drafts, *seen, points);
        kept = std::ranges::any_of(points, [&](const PathPoint& p) { return p.id == selection.waypoint->waypoint; });
      }
    }
    if (!kept) selection.waypoint.reset();
  }
  if (hover.radial && gone(hover.radial->item)) hover.radial.reset();
}

void watch_station(Watch& watch, CameraState& camera, const FrameIn& in, std::span<const picture::SeenShip> seen) {
  const picture::Contents& contents = in.view.contents();
  const auto* running = std::get_if<proto::match_status::Running>(&contents.status);
  if (running == nullptr) {
    // Outside a running match both teams' records are dropped, so nothing carries over from the
    // last one.
    watch.stations = StationWatch{};
  } else {
    const proto::ClassId station_class{contents.classes.station()};
    const proto::ShipClass* station = contents.classes.find(station_class);
    for (const proto::Team team : {proto::Team::Alpha, proto::Team::Bravo}) {
      std::optional<StationRecord>& record = watch.stations[team];
      // The viewer's ships come first in `seen`, so an own station is found before another's.
      const auto found = std::ranges::find_if(seen, [&](const picture::SeenShip& s) {
        // The health test here is what allows the dereference further down.
        return s.class_id == station_class && s.team == team && contents.ships.moving(s.ship) && s.health != nullptr;
      });
      if (found == seen.end() || station == nullptr) {
        // A record is tied to its match by the tick that match began. One from another match is
        // dropped; one from this match keeps its last numbers and is only marked as last known.
        if (record && record->match_key != running->began) record.reset();
        if (record) record->state = StationRecord::State::LastKnown;
        continue;
      }
      // A station's strength is the match's; a ship class standing as the station carries its own.
      proto::Strength most = running->stations[team];
      if (const auto* ship = std::get_if<proto::class_kind::Ship>(&station->kind)) most = ship->strength;
      const proto::Health& health = *found->health;
      // The shield is worked out for the current tick from its regeneration, while the hull is
      // capped at the maximum: a reported 1200 against a maximum of 1000 is stored as 1000.
      record = StationRecord{running->began,
                             most.hull,
                             most.shield,
                             health.shield_at(in.time.tick, most.shield, station->shield_regen_per_s.get()),
                             std::min(health.strength.hull, most.hull),
                             StationRecord::State::Live};
    }
  }
  const auto start = start_tick(contents.status);
  // Returning without noting the start lets later frames try again, so a viewer who gets a team
  // late still has the camera placed.
  if (!start || start == camera.match_start_seen || !in.view.team()) return;
  const auto station = home(in.view);
  if (!station) return;
  camera.rig = CameraRig::placed_at(station->position);
  // Noted only once the camera is placed; from then on this start no longer moves it, and the
  // player's own camera moves stand.
  camera.match_start_seen = *start;
}

void watch_edge(Watch& watch, const FrameIn& in, std::span<const picture::SeenShip> own) {
  const vey_asset::field::FieldLayout* layout = in.view.field_layout();
  if (layout == nullptr) return;
  const picture::Contents& contents = in.view.contents();
  const proto::Tick now = in.time.tick;
  const std::uint32_t grace = vey_asset::field::edge_grace_ticks();
  for (const picture::SeenShip& ship : own) {
    // Without a known position an existing run is neither ended nor moved.
    const auto at = contents.ships.position(ship.ship, now, contents.kept);
    if (!at) continue;
    if (layout->play_area.holds(*at)) {
      watch.edge_runs.erase(ship.ship);
      continue;
    }
    // A ship still outside only has its place updated; the tick its run began stays fixed.
    if (const auto run = watch.edge_runs.find(ship.ship); run != watch.edge_runs.end()) {
      run->second.at = *at;
      continue;
    }
    // The run began at the first of the ticks just before now at which the ship was already out.
    proto::Tick since = now;
    // With now = 100, a ship out at 99 and 98 but inside at 97 gets a run from 98. The walk goes
    // back at most the grace ticks, and `back <= now` keeps the subtraction from passing below
    // tick 0.
    for (std::uint32_t back = 1; back <= grace && back <= now; ++back) {
      const auto earlier = contents.ships.position(ship.ship, now - back, contents.kept);
      if (!earlier || layout->play_area.holds(*earlier)) break;
      since = now - back;
    }
    watch.edge_runs.emplace(ship.ship, EdgeRun{since, *at});
  }
  // The loop above visits only ships still owned, so the run of a lost ship has to be removed
  // here.
  std::erase_if(watch.edge_runs, [&](const auto& run) {
    return std::ranges::none_of(own, [&](const picture::SeenShip& s) { return s.ship == run.first; });
  });
}

}  // namespace vey_client::play::ui::frame::steps
