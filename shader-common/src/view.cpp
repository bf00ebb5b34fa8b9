/*
 * Builds the fixed-layout records that the GPU passes read, and works out how a ship whose motion
 * is replaced carries on from where it was drawn. View::make comes first: CullParams::make takes
 * its planes, projection scale and viewport height from a finished View. next_row turns a motion
 * segment into a row and, when given the ship's earlier row, asks smoothing_offset for the gap
 * between the two. The light, rock and near records depend only on their own arguments, which are
 * clamped or packed. Nothing is kept between calls, so the previous ShipRow has to be passed back
 * in.
 */
#include "shader-common/src/view.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace vey_shader_common {
namespace {

// a × b, each entry summed over k in order.
mat4 multiply(const mat4& a, const mat4& b) {
  mat4 r;
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      // Matrices are indexed column first, then row. The parentheses fix the order of the
      // additions; regrouping them can change the last bits of the result.
      r[c][row] = ((a[0][row] * b[c][0] + a[1][row] * b[c][1]) + a[2][row] * b[c][2]) + a[3][row] * b[c][3];
    }
  }
  return r;
}

// The general inverse by cofactors; the zero matrix when m is singular.
mat4 inverse_of(const mat4& m) {
  float a[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) a[c * 4 + r] = m[c][r];
  float inv[16];
  // inv receives the adjugate: signed 3×3 determinants already stored transposed, so scaling by 1
  // / det at the end completes the inverse.
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // The first column of m times the first row of the adjugate gives the determinant without
  // computing any further minors.
  const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  mat4 r;
  // An overflowed or NaN determinant takes the same way out as a zero one, so callers get the zero
  // matrix instead of infinities.
  if (det == 0.0f || !std::isfinite(det)) return r;
  const float k = 1.0f / det;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) r[c][row] = inv[c * 4 + row] * k;
  return r;
}

vec4 row_of(const mat4& m, int r) { return vec4(m[0][r], m[1][r], m[2][r], m[3][r]); }

// Scales d along with the normal, which leaves the plane where it was and makes n · p + d a signed
// distance in metres.
vec4 plane(vec4 p) {
  const float len = std::sqrt((p.x * p.x + p.y * p.y) + p.z * p.z);
  return vec4(p.x / len, p.y / len, p.z / len, p.w / len);
}

}  // namespace

// The orientation must be a unit quaternion, because its conjugate stands in for its inverse. The
// sine of fov / 2, the width and the height are all divisors and must not be zero.
View View::make(GridPos origin, vec4 orientation, uint tick, float fraction, float fov, float width, float height,
                float near) {
  const float half = fov * 0.5f;
  const float s = std::sin(half);
  const float c = std::cos(half);
  const float f = c / s;
  const float aspect = width / height;
  // Clip z is the constant near and clip w is −z, so depth is near / −z. With near = 0.5 m, a
  // point 0.5 m ahead gets 1 and one 100 m ahead gets 0.005.
  const mat4 projection(vec4(f / aspect, 0, 0, 0), vec4(0, f, 0, 0), vec4(0, 0, 0, -1), vec4(0, 0, near, 0));
  const vec4 inverse_rotation = conjugate(orientation);
  // The columns are the world axes as seen from the camera, so this turns world directions into
  // camera directions. The origin travels separately in the record, which keeps large positions
  // out of the float matrix.
  const mat4 rotation(vec4(rotate(inverse_rotation, vec3(1, 0, 0)), 0), vec4(rotate(inverse_rotation, vec3(0, 1, 0)), 0),
                      vec4(rotate(inverse_rotation, vec3(0, 0, 1)), 0), vec4(0, 0, 0, 1));
  View v{};
  v.view_projection = multiply(projection, rotation);
  v.inverse = inverse_of(v.view_projection);
  v.viewport[0] = width;
  v.viewport[1] = height;
  v.viewport_reciprocal[0] = 1.0f / width;
  v.viewport_reciprocal[1] = 1.0f / height;
  v.near = near;
  v.origin = origin;
  v.tick = tick;
  v.fraction = fraction;
  return v;
}

float View::projection_scale() const {
  const mat4& m = view_projection;
  // Row 1 is the projection's f times a unit row of the rotation, so its length is f again. For a
  // fov of 1.2 rad that is cot 0.6 = 1.4617.
  return std::sqrt((m[0][1] * m[0][1] + m[1][1] * m[1][1]) + m[2][1] * m[2][1]);
}

Frustum Frustum::of(const mat4& m) {
  const vec4 r0 = row_of(m, 0), r1 = row_of(m, 1), r2 = row_of(m, 2), r3 = row_of(m, 3);
  // Each plane restates a clip test: −w ≤ x ≤ w, −w ≤ y ≤ w and z ≤ w. The last is the near plane
  // because depth is reversed: unrotated with near = 0.5, a point at z = −0.4 gives 0.4 − 0.5 =
  // −0.1, outside.
  return Frustum{{plane(r3 + r0), plane(r3 - r0), plane(r3 + r1), plane(r3 - r1), plane(r3 - r2)}};
}

std::optional<Smoothing> smoothing_offset(const ShipRow& previous, uint start, const MotionSegment& segment,
                                          uint tick, float fraction) {
  // A tick lasts 0.05 s. The unsigned difference read as int survives the counter wrapping and may
  // be negative: start 100, tick 103 and fraction 0.5 give 3.5 × 0.05 = 0.175 s.
  const float t = (float(int(tick - start)) + fraction) * 0.05f;
  const vec3 n = vec3(0.5f * t * t * (float(segment.acceleration.x) * kAccelerationStep) +
                          (float(segment.velocity.x) * kVelocityStep) * t,
                      0.5f * t * t * (float(segment.acceleration.y) * kAccelerationStep) +
                          (float(segment.velocity.y) * kVelocityStep) * t,
                      0.5f * t * t * (float(segment.acceleration.z) * kAccelerationStep) +
                          (float(segment.velocity.z) * kVelocityStep) * t);
  // This includes what is left of the previous row's own smoothing, so a second correction during
  // a glide still starts from the drawn position.
  const vec3 drawn = ship_metres(previous, tick, fraction);
  // Both displacements must be measured from segment.position. The grid positions are subtracted
  // as integers first, so the float only has to hold the small difference.
  const vec3 o = vec3(float(wrapping_sub(previous.position.x, segment.position.x)) * kMetresPerGridStep + drawn.x,
                      float(wrapping_sub(previous.position.y, segment.position.y)) * kMetresPerGridStep + drawn.y,
                      float(wrapping_sub(previous.position.z, segment.position.z)) * kMetresPerGridStep + drawn.z);
  // New minus old, because ship_metres subtracts the decayed offset: at age 0 it yields n − (n −
  // o) = o, the old place, and then approaches n.
  const vec3 offset = n - o;
  // Written as a negated comparison so that a NaN length is also rejected.
  if (!(length3(offset) <= 250.0f)) return std::nullopt;
  return Smoothing{tick, fraction, offset};
}

// Here fraction comes before tick, while smoothing_offset takes tick first. The two types convert
// implicitly, so a swapped call can still compile.
ShipRow next_row(const std::optional<ShipRow>& previous, uint start, const MotionSegment& segment, uint kind_word,
                 uint identity_word, float fraction, uint tick) {
  ShipRow row{};
  row.position = segment.position;
  row.start_tick = start;
  row.velocity = segment.velocity;
  row.kind_word = kind_word;
  row.acceleration = segment.acceleration;
  row.orientation = segment.orientation;
  row.angular_velocity = segment.angular_velocity;
  row.angular_acceleration = segment.angular_acceleration;
  row.live = 1u;
  row.identity_word = identity_word;
  // Without a previous row, or after too long a jump, the smoothing fields stay zero and the ship
  // is drawn exactly on its segment.
  if (previous) {
    if (const auto s = smoothing_offset(*previous, start, segment, tick, fraction)) {
      row.smoothing_tick = s->tick;
      row.smoothing_fraction = s->fraction;
      row.smoothing_offset = float3_of(s->offset);
    }
  }
  return row;
}

CullParams CullParams::make(const View& view, uint ship_count, uint placed_count, uint missile_count, uint tier_rows,
                            float distance_factor, uint fallback_kind) {
  CullParams p{};
  const Frustum frustum = Frustum::of(view.view_projection);
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 4; ++k) p.frustum[i * 4 + k] = frustum.planes[i][k];
  p.projection_scale = view.projection_scale();
  p.viewport_height = view.viewport[1];
  p.ship_count = ship_count;
  p.placed_count = placed_count;
  // Tests against the remaining room before adding, so an oversized sum sticks at the maximum
  // instead of wrapping to a small count.
  auto saturating_add = [](uint a, uint b) { return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b; };
  const uint total = saturating_add(saturating_add(ship_count, placed_count), missile_count);
  // Rounds up to groups of 64: 64 rows need 1, 65 need 2 and 0 need none. Adding 63 before
  // dividing could overflow for a saturated total.
  p.workgroups = total / 64u + (total % 64u != 0u ? 1u : 0u);
  p.tier_rows = tier_rows;
  p.distance_factor = distance_factor;
  p.height_factor = 4.0f / view.viewport[1];
  p.fallback_kind = fallback_kind;
  p.missile_count = missile_count;
  p.guard[0] = p.guard[1] = 0xFFFFFFFFu;
  return p;
}

LightParams LightParams::make(const LightCounts& counts, float viewport_origin_x, float viewport_origin_y,
                              const std::array<uint, 36>& light_block) {
  LightParams p{};
  p.light_count = std::min(counts.light_cap, 2048u);
  p.ship_rows = counts.ship_rows;
  p.missile_rows = counts.missile_rows;
  p.ship_and_placed_rows = counts.ship_and_placed_rows;
  p.firing_rows = counts.firing_rows;
  p.viewport_origin_x = viewport_origin_x;
  p.viewport_origin_y = viewport_origin_y;
  static_assert(sizeof(p.light_block) == sizeof(light_block));
  for (uint i = 0; i < 9; ++i) {
    // Copies bits, not values, because word 15, which lands in element 3, component 3, is an
    // unsigned count that a numeric conversion would alter.
    for (int k = 0; k < 4; ++k) p.light_block[i][k] = std::bit_cast<float>(light_block[4 * i + k]);
  }
  return p;
}

RockParams RockParams::make(float a_metres, float b_metres, float value) {
  auto steps = [](float metres) {
    float x = rint(metres * 128.0f);
    // NaN fails every ordering test, so it is caught by name and treated like an overlong length.
    if (std::isnan(x) || x > 1073741824.0f) x = 1073741824.0f;
    // The lower bound turns zero and negative lengths into one step, so neither length is ever 0.
    return std::clamp(saturating_i32(x), 1, kGridLimit);
  };
  return RockParams{steps(a_metres), steps(b_metres), 0u, value};
}

NearWords NearWords::make(uint first, float p, float q) {
  auto field = [](float x) -> uint {
    // NaN fails the comparison too and becomes 0.
    x = x > 0.0f ? x : 0.0f;
    if (x > 1.0f) return 127u;
    // Rounds to the nearest of 127 steps: 0.5 gives 63.5 + 0.5 = 64, and 1 gives 127.5, cut to
    // 127. The result fits 7 bits, so the two fields cannot overlap.
    return saturating_u32(std::trunc(x * 127.0f + 0.5f));
  };
  return NearWords{first, field(p) | (field(q) << 7)};
}

}  // namespace vey_shader_common
