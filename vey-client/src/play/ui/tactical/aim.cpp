/*
 * Turns a facing's aim into a unit vector. An encoded direction is unpacked by `octahedral` and
 * ignores the start; a ship, volley or rock is first resolved to a grid place, and the vector from
 * the start to it is normalised. A target that can't be resolved gives none.
 */
#include "vey-client/src/play/ui/tactical/aim.hpp"

#include <algorithm>
#include <cmath>

namespace vey_client::play::ui::tactical {

namespace {

using vey_shader_common::GridPos;
using vey_shader_common::vec3;

// Needs a vector of non-zero length. `octahedral` meets this, as |x| + |y| + |z| stays 1 through
// its fold.
vec3 aim_unit(vec3 v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return vec3(v.x / length, v.y / length, v.z / length);
}

}  // namespace

// The pair (0, 0) gives (0, 0, 1), and (32767, 0) gives (1, 0, 0). With both at 32767, z is −1 and
// the fold brings x and y to 0, which gives (0, 0, −1).
vec3 octahedral(std::int16_t a, std::int16_t b) {
  float x = static_cast<float>(a) / 32767.0f;
  float y = static_cast<float>(b) / 32767.0f;
  const float z = 1.0f - std::fabs(x) - std::fabs(y);
  if (z < 0.0f) {
    // Both old values are saved because each new one needs the other's: 0.75 and 0.75 must fold to
    // 0.25 and 0.25, but reading the new x would make y 0.75.
    const float x0 = x;
    const float y0 = y;
    x = std::copysign(1.0f - std::fabs(y0), x0);
    y = std::copysign(1.0f - std::fabs(x0), y0);
  }
  return aim_unit(vec3(x, y, z));
}

std::optional<vec3> aim_direction(const vey_protocol::Aim& aim, const PictureView& view,
                                  std::span<const ShownVolley> volleys, GridPos from,
                                  vey_render::view::RenderTime time) {
  namespace proto = vey_protocol;
  std::optional<GridPos> place;
  if (const auto* direction = std::get_if<proto::aim::Direction>(&aim)) {
    return octahedral(direction->direction.u, direction->direction.v);
  } else if (const auto* ship = std::get_if<proto::aim::Ship>(&aim)) {
    const GridPos origin{0, 0, 0};
    // The ship is asked for relative to the grid's zero point, so moving that point by the answer
    // gives its grid place.
    if (const auto drawn = view.drawn(ship->ship, origin, time)) place = origin.moved(drawn->place);
  } else if (const auto* missile = std::get_if<proto::aim::Missile>(&aim)) {
    // The aimed id is a volley's further value (its first live missile); the volley's own missile
    // then names the shown volley to aim at.
    const auto named = std::ranges::find_if(volleys, [&](const ShownVolley& v) { return v.facts.first_live == missile->missile; });
    if (named != volleys.end()) {
      const auto shown = std::ranges::find(volleys, named->missile, &ShownVolley::missile);
      if (shown != volleys.end()) place = shown->place;
    }
  } else {
    const auto& rocks = view.picture().field().rocks;
    // Rock is the last alternative; `std::get` would throw for a new kind of aim without a branch
    // above.
    const std::uint32_t index = std::get<proto::aim::Rock>(aim).rock;
    if (index < rocks.size()) place = rocks[index].centre;
  }
  if (!place) return std::nullopt;
  const auto axis = [](std::int32_t to, std::int32_t start) {
    // Subtracted in 64 bits, since two 32-bit coordinates can lie further apart than 32 bits hold:
    // 2,000,000,000 less −2,000,000,000 is 4,000,000,000. The factor is the same on each axis and
    // cancels out in the normalising.
    return static_cast<float>(static_cast<std::int64_t>(to) - start) * (1.0f / 128.0f);
  };
  const vec3 d(axis(place->x, from.x), axis(place->y, from.y), axis(place->z, from.z));
  const float inverse = 1.0f / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // A target at the start itself has length 0, so the inverse is infinite and no direction is
  // given.
  if (!(inverse > 0.0f) || !std::isfinite(inverse)) return std::nullopt;
  return vec3(d.x * inverse, d.y * inverse, d.z * inverse);
}

}  // namespace vey_client::play::ui::tactical
