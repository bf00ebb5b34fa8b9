/*
 * Runs a cheap test of each candidate's bounding sphere against the reach before any exact signed
 * distance is worked out. `std::visit` picks the `measure` overload for the candidate's type, and
 * an empty result drops it. What is left goes to `NearObjects::offer`, which keeps its two places
 * in order of distance, so one pass over the candidates is enough and nothing is sorted.
 */
#include "vey-render/src/view/near.hpp"

#include <cmath>
#include <limits>

#include "shader-common/src/motion.hpp"

namespace vey_render::view {
namespace {

using vey_shader_common::ShipRow;

constexpr double kMetresPerStep = 1.0 / 128.0;

// The subtraction runs in double, so coordinates far apart can't overflow an integer; 256 steps
// along one axis give 2 m.
double metres_between(GridPos a, GridPos b) {
  const double x = (static_cast<double>(b.x) - a.x) * kMetresPerStep;
  const double y = (static_cast<double>(b.y) - a.y) * kMetresPerStep;
  const double z = (static_cast<double>(b.z) - a.z) * kMetresPerStep;
  return std::sqrt(x * x + y * y + z * z);
}

std::optional<NearObject> measure(const NearRock& rock, const NearSources& sources, const NearFrom& from) {
  // The result holds the index in 32 bits, so a larger one is refused here and the cast below
  // loses nothing.
  if (rock.placement > std::numeric_limits<std::uint32_t>::max() || from.field == nullptr) return std::nullopt;
  if (rock.placement >= from.field->rocks.size()) return std::nullopt;
  // Written so that a reach or radius that is not a number skips the rock.
  if (!(static_cast<double>(rock.radius_m) + from.reach_m >= metres_between(from.eye, rock.centre))) {
    return std::nullopt;
  }
  const vey_asset::field::RockPlacement& placement = from.field->rocks[rock.placement];
  if (placement.kind >= from.field->rock_kinds.size()) return std::nullopt;
  const auto distance = sources.rock_signed_m(from.field->rock_kinds[placement.kind], placement, from.eye);
  if (!distance) return std::nullopt;
  return NearObject{NearKind::Rock, static_cast<std::uint32_t>(rock.placement), 0, *distance};
}

std::optional<NearObject> measure(const NearShip& ship, const NearSources& sources, const NearFrom& from) {
  const std::optional<ShipRow> row = sources.ship_row(ship.ship);
  if (!row) return std::nullopt;
  // The cull pass's placement relative to the eye, so that the test matches what is drawn.
  const auto tick = static_cast<std::uint32_t>(from.time.tick);
  const vey_shader_common::Pose pose =
      vey_shader_common::pose(vey_shader_common::ship_place(*row, tick, from.time.fraction), from.eye);
  const vec3 centre(pose.position[0], pose.position[1], pose.position[2]);
  const vec4 rotation(pose.rotation[0], pose.rotation[1], pose.rotation[2], pose.rotation[3]);
  const float bound = ship.capsule.radius + ship.capsule.half_length + from.reach_m;
  if (!(vey_shader_common::length3(centre) <= bound)) return std::nullopt;
  // The eye is the origin of the pose, so `-centre` points from the ship to the eye. The conjugate
  // undoes the ship's turn and brings that into the axes the capsule is given in.
  const vec3 eye_in_ship = vey_shader_common::rotate(vey_shader_common::conjugate(rotation), -centre);
  const float distance = ship.capsule.signed_m(eye_in_ship);
  if (!(distance <= from.reach_m)) return std::nullopt;
  return NearObject{NearKind::Ship, 0, ship.ship.value(), distance};
}

}  // namespace

void NearObjects::offer(const NearObject& object) {
  // A NaN would otherwise take an empty place, and no later distance could compare as less than
  // it.
  if (std::isnan(object.distance_m)) return;
  if (!first || object.distance_m < first->distance_m) {
    // The old first moves down before it is overwritten: 5, 3, 4 offered in turn leave 3 and 4.
    second = first;
    first = object;
  } else if (!second || object.distance_m < second->distance_m) {
    second = object;
  }
}

NearObjects NearObjects::nearest(std::span<const NearCandidate> candidates, const NearSources& sources,
                                 const NearFrom& from) {
  NearObjects near;
  for (const NearCandidate& candidate : candidates) {
    const auto object = std::visit([&](const auto& c) { return measure(c, sources, from); }, candidate);
    if (object) near.offer(*object);
  }
  return near;
}

}  // namespace vey_render::view
