// The weapon state words: the lasers' and missiles' states, their words and the reload share.
#include "vey-client/src/play/ui/weapons/state.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "shader-common/src/motion.hpp"
#include "shader-common/src/units.hpp"
#include "vey-client/src/play/ui/figures.hpp"
#include "vey-client/src/play/ui/weapons/locks.hpp"
#include "vey-client/src/play/ui/weapons/orders.hpp"

namespace vey_client::play::ui::weapons::state {

namespace {

namespace proto = vey_protocol;
using vey_shader_common::GridPos;
using vey_shader_common::vec3;

// Null means the view's class list lacks the ship's class; each caller here tests for it before
// reading a weapon row.
const proto::ShipClass* state_class(const picture::SeenShip& ship, const PictureView& view) {
  return view.contents().classes.find(ship.class_id);
}

// A lost link counts like a pending order: nothing has answered it, so holds_nose goes on reading
// the shown order ahead of the ship's standing.
bool state_unanswered(const OrderStatus& status) {
  return std::holds_alternative<picture::orders::order_status::Pending>(status) ||
         std::holds_alternative<picture::orders::order_status::LinkLost>(status);
}

// The pointer borrows an entry of the shown table, so use it at once and don't keep it across a
// change to that table. Null means the table has no entry for the ship.
const ShownShip* state_shown(const Ui& ui, ShipId ship) {
  const auto found = ui.watch.shown.ships().find(ship);
  return found == ui.watch.shown.ships().end() ? nullptr : &found->second;
}

// `tick` + `add`, or none when the sum leaves 64 bits.
std::optional<proto::Tick> state_sum(proto::Tick tick, proto::Tick add) {
  // Compares with the room left above `tick` before adding, since a wrapped sum would look like a
  // tick long past. With `tick` 5 below the maximum, an `add` of 5 still gives the maximum and 6
  // gives none.
  if (add > std::numeric_limits<proto::Tick>::max() - tick) return std::nullopt;
  return tick + add;
}

// A drawn ship on the grid: its place and orientation.
struct Placed {
  GridPos at;
  vey_shader_common::vec4 rotation;
};
// None when the ship is not drawn at `time` or its place falls off the grid. Two ships can be
// compared only when both are placed with the same `time`.
std::optional<Placed> state_placed(ShipId ship, const PictureView& view, RenderTime time) {
  const GridPos origin{0, 0, 0};
  const auto drawn = view.drawn(ship, origin, time);
  if (!drawn) return std::nullopt;
  const auto at = origin.moved(drawn->place);
  if (!at) return std::nullopt;
  return Placed{*at, drawn->rotation};
}

// Metres from `from` to `to`, from whole grid steps.
vec3 state_metres(GridPos from, GridPos to) {
  // Widened to 64 bits before subtracting, as two 32-bit coordinates can lie further apart than 32
  // bits hold. A grid step is 1/128 m, so 0 to 320 gives 2.5 m.
  const auto axis = [](std::int32_t a, std::int32_t b) {
    return static_cast<float>(static_cast<std::int64_t>(b) - a) * (1.0f / 128.0f);
  };
  return vec3(axis(from.x, to.x), axis(from.y, to.y), axis(from.z, to.z));
}

// Whether one of the body's laser cones, carried by the drawn ship, sees the target.
bool state_covered(const vey_asset::body::BodyFile& body, const Placed& ship, GridPos target) {
  const vec3 to_target = state_metres(ship.at, target);
  for (const vey_asset::body::ConeMount& cone : body.laser_cones) {
    // A cone looks along its mount's own +x. The mount's rotation is applied first and the ship's
    // second; swapping them would aim the cone wrongly on any turned ship.
    const vec3 axis = vey_shader_common::rotate(
        ship.rotation, vey_shader_common::rotate(cone.frame.rotation, vec3(1.0f, 0.0f, 0.0f)));
    // The mount's position is in the body's axes, so only the ship's rotation applies to it. The
    // target is then measured from the mount, not from the ship's centre, which matters at short
    // range.
    const vec3 offset = vey_shader_common::rotate(ship.rotation, cone.frame.position);
    const vec3 d(to_target.x - offset.x, to_target.y - offset.y, to_target.z - offset.z);
    if (vey_shader_common::in_cone(axis, d, cone.half_angle)) return true;
  }
  return false;
}

// The waypoint a ship on a path is heading for: the first not passed, or the one after it when
// the ship's standing already names that first one.
bool state_path_heading_has_facing(const Ui& ui, const picture::SeenShip& ship, const proto::movement::Path& path) {
  // A ship with no shown entry has passed nothing as far as this goes, so its path is read from
  // the first waypoint.
  const ShownShip* shown = state_shown(ui, ship.ship);
  const auto passed = [&](proto::WaypointId id) {
    return shown != nullptr && std::ranges::find(shown->passed, id) != shown->passed.end();
  };
  const auto& waypoints = path.path.waypoints();
  auto next = std::ranges::find_if(waypoints, [&](const proto::Waypoint& w) { return !passed(w.id); });
  // Covers an empty path as well as one with every waypoint passed; it also makes `next + 1` below
  // valid.
  if (next == waypoints.end()) return false;
  if (ship.turn && *ship.turn == next->id.value) {
    // With waypoints 4, 5 and 6, 4 passed and `turn` at 5, the heading is taken from 6. If 5 were
    // the last one not passed, `next` would stay on it.
    const auto later = std::find_if(next + 1, waypoints.end(), [&](const proto::Waypoint& w) { return !passed(w.id); });
    if (later != waypoints.end()) next = later;
  }
  return next->facing.has_value();
}

}  // namespace

std::string seconds_words(Duration time) {
  // The cast drops the fraction, which is added back from the remainder: 2,340,000,000 ns becomes
  // 2 + 0.34 and prints as "2.3 s".
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(time);
  const float seconds = static_cast<float>(whole.count()) + static_cast<float>((time - whole).count()) / 1e9f;
  return fmt::format(fmt::runtime(kSeconds), seconds);
}

std::string words(const LaserState& state) {
  return std::visit(
      [](const auto& s) -> std::string {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, laser::WaitingForLock>) {
          return fmt::format(fmt::runtime(kWaitingForLockIn), seconds_words(s.left));
        } else if constexpr (std::is_same_v<S, laser::OutOfRange>) {
          return fmt::format(fmt::runtime(kOutOfRange), figures::distance_words(s.metres));
        } else if constexpr (std::is_same_v<S, laser::BlockedByHeading>) {
          return std::string(kBlockedByHeading);
        } else if constexpr (std::is_same_v<S, laser::TurningToTarget>) {
          return std::string(kTurningToTarget);
        } else if constexpr (std::is_same_v<S, laser::Reloading>) {
          return fmt::format(fmt::runtime(kReloading), seconds_words(s.left));
        } else {
          // This branch takes whatever the tests above do not name, so a new alternative in
          // LaserState would read "firing" until it gets a branch of its own.
          return std::string(kFiring);
        }
      },
      state);
}

std::string words(const MissilesState& state) {
  if (std::holds_alternative<missiles::WaitingForLock>(state)) return std::string(kWaitingForLock);
  if (std::holds_alternative<missiles::Firing>(state)) return std::string(kFiring);
  // Next is the only alternative left here; std::get would throw for a further one added to
  // MissilesState.
  return fmt::format(fmt::runtime(kNext), seconds_words(std::get<missiles::Next>(state).left));
}

// The tests run in order of precedence and the first that applies names the state: lock in the
// making, range, cone cover, reload, then firing. A ship both out of range and reloading therefore
// reads "out of range".
std::optional<std::pair<ShipId, LaserState>> laser_state(const Ui& ui, const picture::SeenShip& ship,
                                                         const PictureView& view, RenderTime time) {
  const auto target = engaged(ui, Weapon::Lasers, ship.ship, view);
  if (!target) return std::nullopt;
  const proto::ShipClass* ship_class = state_class(ship, view);
  if (ship_class == nullptr || !ship_class->laser) return std::nullopt;
  const proto::Laser& laser_row = *ship_class->laser;
  // Only a lock still being made ends here. With a finished lock, or none at all, the later tests
  // decide.
  if (const auto lock = lock_on(ship.ship, *target, view)) {
    if (const auto* making = std::get_if<proto::lock_state::Making>(&*lock)) {
      return std::pair{*target, LaserState{laser::WaitingForLock{figures::until(making->tick, time)}}};
    }
  }
  const auto placed = state_placed(ship.ship, view, time);
  const auto target_placed = state_placed(*target, view, time);
  // If either ship cannot be placed, both the range and the cone tests are skipped and the reload
  // decides.
  if (placed && target_placed) {
    const vec3 d = state_metres(placed->at, target_placed->at);
    const float metres = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A target at exactly the laser's range counts as within it.
    if (metres > laser_row.range_m.get()) return std::pair{*target, LaserState{laser::OutOfRange{metres}}};
    const auto& bodies = view.tables().bodies;
    // An absent body skips the cone test, but a loaded body without laser cones covers nothing and
    // so gives one of the two heading states.
    if (const auto body = bodies.find(ship_class->asset); body != bodies.end() && body->second != nullptr) {
      if (!state_covered(*body->second, *placed, target_placed->at)) {
        // A class of any kind but Ship is passed as a station, with the steering flag false.
        const auto* kind = std::get_if<proto::class_kind::Ship>(&ship_class->kind);
        const bool held = holds_nose(ui, ship, kind == nullptr, kind != nullptr && kind->steering.flag, view);
        return std::pair{*target, held ? LaserState{laser::BlockedByHeading{}} : LaserState{laser::TurningToTarget{}}};
      }
    }
  }
  const picture::HeldShip* held = view.contents().ships.held(ship.ship);
  if (held != nullptr && held->last_beam) {
    const auto ready = state_sum(*held->last_beam, vey_shader_common::ticks_of(laser_row.reload_s.get()));
    if (!ready) return std::pair{*target, LaserState{laser::Firing{}}};
    const Duration left = figures::until(*ready, time);
    if (left > Duration{0}) return std::pair{*target, LaserState{laser::Reloading{left}}};
  }
  return std::pair{*target, LaserState{laser::Firing{}}};
}

// A facing is looked for first, then the movement decides. At both steps an unanswered shown order
// outranks the standing, and the standing is read only for the viewer's own ships.
bool holds_nose(const Ui& ui, const picture::SeenShip& ship, bool station, bool steering_flag, const PictureView& view) {
  const picture::Contents& contents = view.contents();
  const ShownShip* shown = state_shown(ui, ship.ship);
  const bool own = ship.owner && *ship.owner == contents.viewer;
  bool facing_cleared = false;
  if (shown != nullptr && shown->facing && state_unanswered(shown->facing->status)) {
    if (shown->facing->value) return true;
    facing_cleared = true;  // an order that clears the facing: the movement decides
  }
  if (!facing_cleared) {
    // The standing's facing counts only while the ship is held in the picture. An unanswered order
    // that clears the facing skips this, or the old facing would still seem to hold.
    const picture::HeldShip* held = contents.ships.held(ship.ship);
    const bool whole = held != nullptr && held->in_picture() != nullptr;
    if (whole && own && ship.standing != nullptr && ship.standing->facing) return true;
  }
  const proto::Movement* movement = nullptr;
  if (shown != nullptr && shown->movement && state_unanswered(shown->movement->status)) {
    movement = &shown->movement->value;
  } else if (own && ship.standing != nullptr) {
    movement = &ship.standing->movement;
  }
  if (movement == nullptr) return false;
  // A holding ship keeps its nose only if the watch has an end facing recorded for it.
  if (std::holds_alternative<proto::movement::Holding>(*movement)) {
    const auto record = ui.watch.ships.find(ship.ship);
    return record != ui.watch.ships.end() && record->second.end_facing.has_value();
  }
  if (const auto* path = std::get_if<proto::movement::Path>(movement)) return state_path_heading_has_facing(ui, ship, *path);
  // In formation a station always holds its heading, while a ship does so only when its class's
  // steering flag is off.
  if (std::holds_alternative<proto::movement::Formation>(*movement)) return station || !steering_flag;
  return false;
}

float laser_reload(const picture::SeenShip& ship, const PictureView& view, RenderTime time) {
  const proto::ShipClass* ship_class = state_class(ship, view);
  if (ship_class == nullptr || !ship_class->laser) return 0.0f;
  const float reload_s = ship_class->laser->reload_s.get();
  const picture::HeldShip* held = view.contents().ships.held(ship.ship);
  // Stays zero, which reads as ready, with no held record, no beam seen or an overflowing sum.
  float left_s = 0.0f;
  if (held != nullptr && held->last_beam) {
    if (const auto ready = state_sum(*held->last_beam, vey_shader_common::ticks_of(reload_s))) {
      left_s = std::chrono::duration<float>(figures::until(*ready, time)).count();
    }
  }
  // With a reload of 4 s and 1 s left the share is 0.25. The cap keeps the gauge at full when the
  // render clock is still behind the beam's tick.
  return std::min(left_s / reload_s, 1.0f);
}

std::optional<MissilesLine> missiles_line(const Ui& ui, const picture::SeenShip& ship, const PictureView& view,
                                          RenderTime time) {
  const proto::ShipClass* ship_class = state_class(ship, view);
  if (ship_class == nullptr || !ship_class->launcher) return std::nullopt;
  const proto::Launcher& launcher = *ship_class->launcher;
  MissilesLine line{std::nullopt, missiles::NoTarget{}, std::nullopt, std::nullopt};
  const auto own = ui.watch.ships.find(ship.ship);
  // Zero stands for no stored salvo, in which case the full salvo is shown, if it can be worked
  // out.
  const std::uint16_t stored = own == ui.watch.ships.end() ? 0 : own->second.salvo;
  line.salvo = stored != 0 ? std::optional(stored) : full_salvo(ship.ship, launcher, view);
  line.target = engaged(ui, Weapon::Missiles, ship.ship, view);
  const picture::Contents& contents = view.contents();
  if (line.target) {
    // With a target the state starts as unknown, and only a lock in the making or a usable launch
    // record replaces it.
    line.state = missiles::NoStateKnown{};
    const auto lock = lock_on(ship.ship, *line.target, view);
    const auto& launches = contents.missiles.launches();
    if (lock && !made(*lock)) {
      line.state = MissilesState{missiles::WaitingForLock{}};
    } else if (const auto found = launches.find(ship.ship); found != launches.end()) {
      if (const auto run = picture::newest_run(found->second)) {
        const proto::Launch& newest = run->first;
        const std::uint64_t count = newest.missiles.count();
        // The last member's tick in checked 64-bit ticks: an empty launch or an overflowing sum
        // leaves no state known, never a launch that fires for ever.
        std::optional<proto::Tick> last;
        // The first missile leaves at `newest.at`, so `count` missiles span `count - 1` steps: 4
        // missiles with a `value` of 10 put the last 30 ticks later. The zero test must come
        // before the division, which checks that the product fits.
        if (count > 0 && (newest.value == 0 || count - 1 <= std::numeric_limits<proto::Tick>::max() / newest.value)) {
          last = state_sum(newest.at, (count - 1) * newest.value);
        }
        if (last) {
          if (figures::until(*last, time) > Duration{0}) {
            line.state = MissilesState{missiles::Firing{}};
          } else {
            // The wait is counted from the run's second launch record, not from the newest
            // launch's last missile. An overflowing sum shows as no time left.
            const auto next = state_sum(run->second.at, vey_shader_common::ticks_of(launcher.launcher_value_1));
            line.state = MissilesState{missiles::Next{next ? figures::until(*next, time) : Duration{0}}};
          }
        }
      }
    }
  }
  // Filled in with or without a target, as the salvo is, so both can be shown for an idle
  // launcher.
  if (const picture::HeldShip* held = contents.ships.held(ship.ship); held != nullptr && held->magazine) {
    line.magazine = held->magazine->magazine.count;
  }
  return line;
}

}  // namespace vey_client::play::ui::weapons::state
