/*
 * Works out an orbit's plane, radius and outgoing order. A draft holds its plane as a unit normal;
 * tilting rebuilds that normal from an angle relative to the camera, and the pointer's radius is
 * read where its ray meets the plane. `reversed` records that the normal was flipped, and the tilt
 * code undoes and reapplies the flip, so both must change together. Results that make no usable
 * direction leave the draft as it was.
 */
#include "vey-client/src/play/ui/orbit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "shader-common/src/motion.hpp"
#include "shader-common/src/prelude.hpp"
#include "vey-client/src/play/ui/camera/projection.hpp"
#include "vey-client/src/play/ui/item.hpp"
#include "vey-client/src/play/ui/pick.hpp"
#include "vey-client/src/play/ui/select.hpp"
#include "vey-client/src/play/ui/view.hpp"

namespace vey_client::play::ui {

namespace {
using vey_shader_common::GridPos;
using vey_shader_common::vec3;

vec3 orbit_unit_of(vey_protocol::Direction direction) {
  const auto u = direction.unit();
  return vec3(u[0], u[1], u[2]);
}

// The camera's backward axis with its vertical part removed; zero looking straight up or down.
vec3 orbit_level_back(const camera::Projection& projection) {
  const vec3 back = vey_shader_common::rotate(projection.pose.rotation, vec3(0.0f, 0.0f, 1.0f));
  const float across = std::sqrt(back.x * back.x + back.z * back.z);
  if (!(across > 0.0f)) return vec3(0.0f, 0.0f, 0.0f);
  return vec3(back.x / across, 0.0f, back.z / across);
}

bool orbit_usable(vec3 n) {
  return std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z) && (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f);
}
}  // namespace

// For r = (1000, 0, 0) and v = (0, 0, 10) the cross product points straight down, so it is flipped
// to (0, 1, 0). The flip drops the sense of the motion and keeps its plane.
std::optional<vey_protocol::Direction> orbit::first_normal(vec3 r, vec3 v) {
  const vey_protocol::Direction up = *vey_protocol::Direction::of(0.0f, 1.0f, 0.0f);
  const float speed = vey_shader_common::length3(v);
  if (speed < kLeastSpeedMps) return up;
  const vec3 n = vey_shader_common::cross3(r, v);
  const float n_length = vey_shader_common::length3(n);
  if (kRadialShare * vey_shader_common::length3(r) * speed > n_length) return up;
  vec3 unit(n.x / n_length, n.y / n_length, n.z / n_length);
  if (unit.y < 0.0f) unit = -unit;
  return vey_protocol::Direction::of(unit.x, unit.y, unit.z);
}

std::optional<std::pair<GridPos, vec3>> orbit::place_and_velocity(const vey_protocol::OrbitCentre& centre,
                                                                  const PictureView& view,
                                                                  const camera::Projection& projection,
                                                                  vey_render::view::RenderTime time) {
  if (const auto* ship = std::get_if<vey_protocol::orbit_centre::Ship>(&centre)) {
    return select::item_place(Item{item::Ship{ship->ship}}, view, {}, projection.pose, time);
  }
  if (const auto* rock = std::get_if<vey_protocol::orbit_centre::Rock>(&centre)) {
    return select::item_place(Item{item::Rock{rock->rock}}, view, {}, projection.pose, time);
  }
  // A fixed point has no velocity; ships and rocks get theirs from `item_place`.
  return std::pair{std::get<vey_protocol::orbit_centre::Point>(centre).at.grid(), vec3(0.0f, 0.0f, 0.0f)};
}

std::uint32_t orbit::sent_radius_m(float radius_m) {
  // Held in 64 bits so that negating the lowest 32-bit value cannot overflow. A negative radius is
  // sent as its size: -7.6 becomes 8.
  const std::int64_t whole = vey_shader_common::saturating_i32(std::round(radius_m));
  return static_cast<std::uint32_t>(whole < 0 ? -whole : whole);
}

vey_protocol::movement::Orbit orbit::movement_of(const OrbitDraft& draft) {
  return vey_protocol::movement::Orbit{draft.centre, sent_radius_m(draft.radius_m), draft.normal};
}

// The inverse of `lean_normal`: there the normal's part along the camera's level back is sin(tilt)
// and its upward part cos(tilt), so `atan2` of the two gives the tilt back. A flat orbit gives 0.
float OrbitDraft::inclination(const camera::Projection& projection) const {
  vec3 n = orbit_unit_of(normal);
  if (reversed) n = -n;
  return std::atan2(vey_shader_common::dot3(n, orbit_level_back(projection)), n.y);
}

void OrbitDraft::lean_normal(const camera::Projection& projection) {
  vec3 n = vec3(0.0f, std::cos(tilt), 0.0f) + orbit_level_back(projection) * std::sin(tilt);
  if (reversed) n = -n;
  if (!orbit_usable(n)) return;
  if (const auto direction = vey_protocol::Direction::of(n.x, n.y, n.z)) normal = *direction;
}

void OrbitDraft::tilt_by(const camera::Projection& projection, float dy) {
  // The first tilt starts from the plane the draft already has; later ones add to the kept angle.
  // Thirty pixels up add 0.3 radians.
  if (!lean) {
    tilt = inclination(projection);
    lean = true;
  }
  tilt = std::clamp(tilt + orbit::kTiltPerPixel * dy, -orbit::kTiltLimit, orbit::kTiltLimit);
  lean_normal(projection);
}

// Meets the pointer's ray with the plane through the centre. With the centre 1000 m straight
// below, a level plane and the ray (0.6, -0.8, 0), t is 1250 and the radius 750 m.
void OrbitDraft::reach(GridPos centre_place, const camera::Projection& projection, float x, float y) {
  const vec3 n = orbit_unit_of(normal);
  const vec3 d = pick::pointer_ray(projection, x, y);
  const vec3 c = camera::offset_m(projection.pose.eye, centre_place);
  const float t = vey_shader_common::dot3(n, c) / vey_shader_common::dot3(n, d);
  // Written so that a non-number fails too. A ray that runs along the plane, meets it behind the
  // eye or meets it too far off keeps the old radius.
  if (!(t > 0.0f && t <= 250000.0f)) return;
  radius_m = std::fmax(vey_shader_common::length3(d * t - c), orbit::kLeastRadiusM);
}

// `tilt` stays as it is: with normal and flag flipped together, `inclination` reads the same angle
// as before.
void OrbitDraft::reverse() {
  const vec3 n = orbit_unit_of(normal);
  if (!orbit_usable(n)) return;
  if (const auto flipped = vey_protocol::Direction::of(-n.x, -n.y, -n.z)) {
    normal = *flipped;
    reversed = !reversed;
  }
}

}  // namespace vey_client::play::ui
