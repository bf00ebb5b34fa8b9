// The bind groups of the "lights" programs that every kernel shares: 0 "lights uniforms",
// 2 "lights scene" and 3 "lights kinds". Group 1 is the kernel's own (lists.glsl, emission.glsl,
// occupy.glsl). Uniform blocks keep std140's rules, so arrays of scalars travel as vec4s.
#extension GL_GOOGLE_include_directive : require
#include "shader-common/src/rounds.hpp"

// The `View` record: words 32–35 viewport and its reciprocal, 40–42 the camera's grid position,
// 43 render tick, 44 render fraction.
layout(std140, set = 0, binding = 0) uniform ViewBlock {
  mat4 view_projection;
  mat4 view_inverse;
  vec4 viewport;
  vec4 near_words;
  ivec4 camera_grid;
  vec4 time_words;
} camera;
layout(std140, set = 0, binding = 1) uniform LightBlock { LightParams light_params; };
layout(std140, set = 0, binding = 2) uniform EffectBlock { EffectParams effect_params; };
layout(std140, set = 0, binding = 3) uniform RoundBlock { RoundParams round_params; };
layout(std140, set = 0, binding = 4) uniform CullBlock {
  vec4 cull_frustum[5];
  vec4 cull_rest[4];
};

layout(std430, set = 2, binding = 0) readonly buffer ShipRows { ShipRow ships[]; };
layout(std430, set = 2, binding = 1) readonly buffer Poses { Pose poses[]; };
layout(std430, set = 2, binding = 2) readonly buffer MissileRows { MissileRow missiles[]; };
layout(std430, set = 2, binding = 3) readonly buffer ChainRows { ChainRow chains[]; };
layout(std430, set = 2, binding = 4) readonly buffer FiringRows { FiringRow firings[]; };
layout(std430, set = 2, binding = 5) readonly buffer RoundLatches { RoundLatch latches[]; };
layout(std430, set = 2, binding = 6) readonly buffer BeamRing { BeamEntry beams[]; };
layout(std430, set = 2, binding = 7) readonly buffer BlastRing { BlastEntry blasts[]; };
layout(std430, set = 2, binding = 8) readonly buffer Decisions { uint decisions[]; };  // five words an object

layout(std430, set = 3, binding = 0) readonly buffer KindRows { KindRow kind_rows[]; };
layout(std430, set = 3, binding = 1) readonly buffer EffectKinds { EffectKindRow effect_kinds[]; };

GridPos camera_origin() {
  GridPos g;
  g.x = camera.camera_grid.x;
  g.y = camera.camera_grid.y;
  g.z = camera.camera_grid.z;
  return g;
}

LightFrustum light_frustum() {
  LightFrustum f;
  for (int i = 0; i < 5; ++i) f.planes[i] = cull_frustum[i];
  return f;
}

uint light_cap() { return min(light_params.light_count, kMaxLights); }

bool has_pose(uint object) { return object < poses.length(); }

#include "rows.glsl"

Pose pose_of(uint object) { return load_pose(object); }
