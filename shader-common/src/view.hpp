// The view, projection and culling records that the CPU hands to the GPU passes every frame, and
// the placement of ships between ticks that the cull pass shares with the CPU.
//
//   View::make(origin, orientation, tick, fraction, fov, width, height, near)
//   view.projection_scale()           cot(fov / 2), whatever the camera's rotation
//   Frustum::of(view_projection)      left, right, bottom, top and near planes
//   ship_metres / ship_place / ship_rotation(row, tick, fraction)    where a ship is drawn
//   next_row(previous, start, segment, kind_word, identity_word, fraction, tick) a ship's new GPU row
//   CullParams::make, LightParams::make, RockParams::make, NearWords::make
//
// Rendering is camera-relative: world positions become metres relative to the view's origin
// before they are projected. Every record is plain 32-bit words in the order of the GPU layouts;
// the static_asserts hold their sizes.
#ifndef VEY_SHADER_COMMON_VIEW
#define VEY_SHADER_COMMON_VIEW

#ifdef __cplusplus
#include <array>
#include <optional>
#endif
#include "shader-common/src/motion.hpp"

VEY_BEGIN

#ifdef __cplusplus
struct Frustum;
#endif

// The camera of a frame (48 words).
struct View {
  mat4 view_projection;  // projection × camera rotation, no translation; column-major
  mat4 inverse;
  float viewport[2];  // pixels
  float viewport_reciprocal[2];
  float near;  // m
  float reserved_0[3];
  GridPos origin;  // the camera's grid position
  uint tick;
  float fraction;
  float reserved_1[3];
#ifdef __cplusplus
  // The right-handed infinite perspective with reversed depth (1 at the near plane, towards 0 at
  // infinity), looking along the camera's −z with +y up.
  [[nodiscard]] static View make(GridPos origin, vec4 orientation, uint tick, float fraction, float fov,
                                 float width, float height, float near);
  // The length of row 1 of the upper 3×3 of view_projection: cot(fov / 2) for any rotation.
  [[nodiscard]] float projection_scale() const;
#endif
};

// One ship's motion as the cull pass reads it (28 words): the MotionSegment's fields with its
// start tick, the kind word and the identity word, and the smoothing that glides a corrected ship
// from where it was drawn onto its new motion.
struct ShipRow {
  GridPos position;
  uint start_tick;
  VEY_FIXED(ShipVelocity) velocity;
  uint kind_word;  // the kind index + 1; 0 for none
  VEY_FIXED(ShipAcceleration) acceleration;
  uint smoothing_tick;
  Orientation orientation;
  VEY_FIXED(ShipAngularVelocity) angular_velocity;
  float smoothing_fraction;
  VEY_FIXED(ShipAngularAcceleration) angular_acceleration;
  uint live;
  Float3 smoothing_offset;  // m
  uint identity_word;  // class | team << 16 | owner number << 17
};

// Where a ship is drawn: its rotation, the row's grid position and metres from it.
struct ShipPlace {
  vec4 rotation;
  GridPos grid;
  vec3 metres;
};

// A drawn pose (8 words): metres relative to an origin, the constant 1, the rotation.
struct Pose {
  float position[4];
  float rotation[4];
};

// The cull pass's parameters (36 words).
struct CullParams {
  float frustum[20];
  float projection_scale;
  float viewport_height;
  uint ship_count;
  uint placed_count;
  uint workgroups;
  uint tier_rows;  // the tier buckets
  float distance_factor;
  float height_factor;  // 4 / viewport height
  uint fallback_kind;  // the kind index drawn for a row without one: the number of installed kinds
  uint missile_count;
  uint guard[2];  // 0xFFFFFFFF
  uint reserved[4];
#ifdef __cplusplus
  [[nodiscard]] static CullParams make(const View& view, uint ship_count, uint placed_count, uint missile_count,
                                       uint tier_rows, float distance_factor, uint fallback_kind);
#endif
};

// The counts at the head of the light parameters, by name: the GPU reads them in the order of the
// record, which is not the order in which callers tend to list them.
struct LightCounts {
  uint light_cap;  // kept at most 2048
  uint ship_rows;
  uint missile_rows;
  uint ship_and_placed_rows;
  uint firing_rows;
};

// The light pass's parameters (44 words): the light cap (at most 2048), the row counts, a zero,
// the drawn viewport's origin in render-target pixels, then the tuning's 36-word light block as bit
// patterns (mostly floats; word 15 is an unsigned count), four words to an array element so the
// uniform block keeps the same layout.
struct LightParams {
  uint light_count;
  uint ship_rows;
  uint missile_rows;
  uint ship_and_placed_rows;
  uint firing_rows;
  uint reserved;
  float viewport_origin_x;
  float viewport_origin_y;
  vec4 light_block[9];
#ifdef __cplusplus
  [[nodiscard]] static LightParams make(const LightCounts& counts, float viewport_origin_x, float viewport_origin_y,
                                        const std::array<uint, 36>& light_block);
#endif
};

// Two lengths in steps of 1/128 m, a zero and a float (4 words).
struct RockParams {
  int length_a;
  int length_b;
  uint reserved;
  float value;
#ifdef __cplusplus
  [[nodiscard]] static RockParams make(float a_metres, float b_metres, float value);
#endif
};

// The first word passed through; the second two 7-bit fields (bits 0–6 and 7–13).
struct NearWords {
  uint first;
  uint fields;
#ifdef __cplusplus
  [[nodiscard]] static NearWords make(uint first, float p, float q);
#endif
};

#ifdef __cplusplus
static_assert(sizeof(View) == 48 * 4);
static_assert(sizeof(ShipRow) == 28 * 4);
static_assert(sizeof(Pose) == 8 * 4);
static_assert(sizeof(CullParams) == 36 * 4);
static_assert(sizeof(LightParams) == 44 * 4);
static_assert(sizeof(RockParams) == 4 * 4);
static_assert(sizeof(NearWords) == 2 * 4);

// Five planes (nx, ny, nz, d) with unit normals: left, right, bottom, top, near. A point p is
// inside when every plane gives n · p + d ≥ 0; the depth range is unbounded.
struct Frustum {
  vec4 planes[5];
  [[nodiscard]] static Frustum of(const mat4& view_projection);
};
#endif

VEY_FN MotionSegment ship_segment(ShipRow row) {
  MotionSegment s;
  s.orientation = row.orientation;
  s.position = row.position;
  s.velocity = row.velocity;
  s.acceleration = row.acceleration;
  s.angular_velocity = row.angular_velocity;
  s.angular_acceleration = row.angular_acceleration;
  return s;
}

// Seconds from the row's start to the tick and fraction.
VEY_FN float ship_time(ShipRow row, uint tick, float fraction) {
  VEY_PRECISE float t = (fraction + float(int(tick - row.start_tick))) * 0.05f;
  return t;
}

// The ship's displacement in metres from the row's position.
VEY_FN vec3 ship_metres(ShipRow row, uint tick, float fraction) {
  VEY_PRECISE float age = ((fraction - row.smoothing_fraction) + float(int(tick - row.smoothing_tick))) * 0.05f;
  VEY_PRECISE float decay = 1.0f;
  if (age > 0.0f) decay = exp(age / -0.15f);
  VEY_PRECISE float t = ship_time(row, tick, fraction);
  VEY_PRECISE float h = 0.5f * t * t;
  VEY_PRECISE vec3 v = vec3(float(row.velocity.x) * kVelocityStep, float(row.velocity.y) * kVelocityStep,
                            float(row.velocity.z) * kVelocityStep);
  VEY_PRECISE vec3 a = vec3(float(row.acceleration.x) * kAccelerationStep,
                            float(row.acceleration.y) * kAccelerationStep,
                            float(row.acceleration.z) * kAccelerationStep);
  VEY_PRECISE vec3 m = (v * t + a * h) - vec3_of(row.smoothing_offset) * decay;
  return m;
}

VEY_FN vec4 ship_rotation(ShipRow row, uint tick, float fraction) {
  return segment_orientation_after(ship_segment(row), ship_time(row, tick, fraction));
}

VEY_FN ShipPlace ship_place(ShipRow row, uint tick, float fraction) {
  ShipPlace p;
  p.rotation = ship_rotation(row, tick, fraction);
  p.grid = row.position;
  p.metres = ship_metres(row, tick, fraction);
  return p;
}

VEY_FN Pose place_pose(ShipPlace place, GridPos origin) {
  Pose pose;
  VEY_PRECISE vec3 p = vec3(float(wrapping_sub(place.grid.x, origin.x)) * kMetresPerGridStep + place.metres.x,
                            float(wrapping_sub(place.grid.y, origin.y)) * kMetresPerGridStep + place.metres.y,
                            float(wrapping_sub(place.grid.z, origin.z)) * kMetresPerGridStep + place.metres.z);
  pose.position[0] = p.x;
  pose.position[1] = p.y;
  pose.position[2] = p.z;
  pose.position[3] = 1.0f;
  pose.rotation[0] = place.rotation.x;
  pose.rotation[1] = place.rotation.y;
  pose.rotation[2] = place.rotation.z;
  pose.rotation[3] = place.rotation.w;
  return pose;
}

// The index of a model kind's last (coarsest) tier: count − 1, and 0 for no tiers. The overlay
// uses coarsest_mesh, the impostor dots dot_tier; they are the same rule.
VEY_FN uint coarsest_mesh(uint tier_count) { return tier_count == 0u ? 0u : tier_count - 1u; }
VEY_FN uint dot_tier(uint tier_count) { return coarsest_mesh(tier_count); }

#ifdef __cplusplus
// The smoothing that makes a ship continue from where the previous row drew it.
struct Smoothing {
  uint tick = 0;
  float fraction = 0.0f;
  vec3 offset;
};
// Empty when the correction is longer than 250 m: the ship then jumps to its new motion.
[[nodiscard]] std::optional<Smoothing> smoothing_offset(const ShipRow& previous, uint start,
                                                        const MotionSegment& segment, uint tick, float fraction);
[[nodiscard]] ShipRow next_row(const std::optional<ShipRow>& previous, uint start, const MotionSegment& segment,
                               uint kind_word, uint identity_word, float fraction, uint tick);
[[nodiscard]] inline Pose pose(const ShipPlace& place, GridPos origin) { return place_pose(place, origin); }
#endif

VEY_END

#endif
