// The one bind group "rounds" of the rounds programs: the view, the view's round parameters, the
// firing table, the round latches, the view's ship poses (only the ship rows', so their length is
// the ship pose count), the ship table and the per-kind effect rows. Uniform blocks keep std140's
// rules; the View block is read as whole vec4s.
#extension GL_GOOGLE_include_directive : require
#include "shader-common/src/rounds.hpp"

// The `View` record: the eye-relative projection, its inverse, the viewport size, the near
// distance, the eye's grid position with the view's tick, and the view's fraction.
layout(std140, set = 0, binding = 0) uniform ViewBlock {
  mat4 view_projection;
  mat4 view_inverse;
  vec4 viewport;
  vec4 near_words;
  ivec4 camera_grid;
  vec4 time_words;
} camera;
layout(std140, set = 0, binding = 1) uniform RoundBlock { RoundParams round_params; };
layout(std430, set = 0, binding = 2) readonly buffer FiringRows { FiringRow firings[]; };
layout(std430, set = 0, binding = 3) readonly buffer RoundLatches { RoundLatch latches[]; };
layout(std430, set = 0, binding = 4) readonly buffer ShipPoses { Pose poses[]; };
layout(std430, set = 0, binding = 5) readonly buffer ShipRows { ShipRow ships[]; };
layout(std430, set = 0, binding = 6) readonly buffer EffectKinds { EffectKindRow effect_kinds[]; };

// The metres one pixel spans at `distance` from the eye: a length L at distance D covers
// 0.5 × height × scale × L ÷ D pixels. Never below the near distance, so an end at the eye keeps
// a finite size.
float pixel_metres(float distance) {
  mat4 m = camera.view_projection;
  float scale = length3(vec3(m[0][1], m[1][1], m[2][1]));
  return (2.0 * max(distance, camera.near_words.x)) / (scale * camera.viewport.y);
}
