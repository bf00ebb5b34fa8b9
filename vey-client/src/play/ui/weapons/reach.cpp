#include "vey-client/src/play/ui/weapons/reach.hpp"

#include <algorithm>
#include <cmath>

#include "shader-common/src/missile.hpp"

namespace vey_client::play::ui::weapons::reach {

namespace {

namespace sc = vey_shader_common;

// The side hint of a launch record aimed along +x, toward the aim point, without its flag.
const sc::vec4 kSideHint(1.0f, 0.0f, 0.0f, 0.0f);

thread_local std::uint64_t flights_begun = 0;

// A segment at rest at the grid's origin, turned by nothing.
sc::MotionSegment reach_still(sc::GridPos at) {
  sc::MotionSegment segment{};
  segment.orientation = *sc::Orientation::round(sc::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  segment.position = at;
  return segment;
}

}  // namespace

std::uint64_t flights() { return flights_begun; }

float aim_distance_m(const sc::MissileFlight& flight) {
  // FIXME: which five flight figures set the aim point's distance is still an open choice; the
  // boost, cruise and rise accelerations (the rise's with the cruise's lateral limit added) and the
  // terminal range are taken. Any point the missile cannot reach within its life measures the same
  // straight flight.
  const float t = flight.lifetime_s;
  const float fastest =
      std::max({flight.boost_acceleration, flight.cruise_acceleration, flight.rise_acceleration + flight.cruise_lateral_limit});
  return (fastest * t + kLaunchSpeedCap) * t + flight.terminal_range_m;
}

std::optional<float> reach_m(const vey_protocol::ShipClass& ship_class, const vey_asset::body::BodyFile& body,
                             std::uint32_t magazine_value) {
  if (!ship_class.launcher || !body.launch_cells || body.launch_cells->cells.empty()) return std::nullopt;
  ++flights_begun;
  const sc::MissileFlight& flight = ship_class.launcher->flight;
  const vey_asset::body::MountFrame& first = body.launch_cells->cells.front();
  const sc::LaunchCell cell = sc::LaunchCell::of(first.position, first.rotation);
  const auto launched = sc::launch(0, reach_still(sc::GridPos{0, 0, 0}), 0, cell, body.ellipsoid.semi_axes(), flight,
                                   static_cast<float>(magazine_value), kSideHint);
  if (!launched) return std::nullopt;
  sc::MissileState missile = launched->first;
  const std::optional<sc::LaunchState> launcher = launched->second;
  const sc::GridPos start = missile.position;
  const auto aim = start.moved(sc::vec3(aim_distance_m(flight), 0.0f, 0.0f));
  if (!aim) return std::nullopt;
  const std::optional<sc::TargetMotion> target = sc::TargetMotion{0, reach_still(*aim)};
  const std::uint32_t last = sc::ticks_of(flight.lifetime_s);
  for (std::uint32_t k = 1; k <= last; ++k) {
    if (sc::guide(missile, flight, target, launcher, k)) return std::nullopt;
    if (k >= missile.expiry_tick) break;  // the flight's own last tick, brought forward once spent
  }
  const auto axis = [](std::int32_t to, std::int32_t from) {
    return static_cast<double>(static_cast<std::int64_t>(to) - from) / 128.0;
  };
  const double x = axis(missile.position.x, start.x);
  const double y = axis(missile.position.y, start.y);
  const double z = axis(missile.position.z, start.z);
  return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

}  // namespace vey_client::play::ui::weapons::reach
