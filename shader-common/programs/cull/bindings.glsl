// The bind groups of the "cull" programs, laid out by the shared records.
//   0 "cull view": the view, the cull parameters, decisions, poses, block counts, buckets
//   2 "cull kinds": kind rows, tier rows, mount groups, model poses, residency demand, mesh
//     draws, visible rows
// Group 1 is "cull scene" (scene.glsl) for the culling kernels and "cull parts" (parts.glsl) for
// the others. Every access is checked against its array's length by the kernels.
#extension GL_GOOGLE_include_directive : require
#include "shader-common/src/cull.hpp"
#include "shader-common/src/draws.hpp"
#include "shader-common/src/scene_rows.hpp"

// The `View` record through std140: words 40–42 the camera's grid position, 43 the render tick,
// 44 the render fraction.
layout(std140, set = 0, binding = 0) uniform ViewBlock {
  mat4 view_projection;
  mat4 view_inverse;
  vec4 viewport;
  vec4 fades;
  ivec4 camera_grid;
  vec4 time_cap;
} camera;

// The `CullParams` record through std140: words 0–19 the planes; then, four to a vector, the
// projection scale, viewport height, ship rows, placed rows | workgroups, tier rows, distance
// bias, minimum size | fallback kind, missile rows, near objects 1 and 2 | near words 1 and 2.
layout(std140, set = 0, binding = 1) uniform CullBlock {
  vec4 planes[5];
  uvec4 words[4];
} params;

layout(std430, set = 0, binding = 2) buffer Decisions { CullDecision decisions[]; };
layout(std430, set = 0, binding = 3) buffer Poses { Pose poses[]; };
layout(std430, set = 0, binding = 4) buffer BlockCounts { uint block_counts[]; };
layout(std430, set = 0, binding = 5) buffer Buckets { CullBucket buckets[]; };

layout(std430, set = 2, binding = 0) readonly buffer KindRows { KindRow kinds[]; };
layout(std430, set = 2, binding = 1) readonly buffer TierRows { TierRow tiers[]; };
layout(std430, set = 2, binding = 2) readonly buffer MountGroups { MountGroupRow groups[]; };
layout(std430, set = 2, binding = 3) readonly buffer ModelPoses { ModelPose model_poses[]; };
layout(std430, set = 2, binding = 4) buffer Demand { uint demand[]; };
layout(std430, set = 2, binding = 5) buffer Draws { MeshDraw draws[]; };
layout(std430, set = 2, binding = 6) buffer Visible { VisibleInstance visible[]; };

float projection_scale() { return uintBitsToFloat(params.words[0].x); }
float viewport_height() { return uintBitsToFloat(params.words[0].y); }
uint ship_rows() { return params.words[0].z; }
uint placed_rows() { return params.words[0].w; }
uint workgroups() { return params.words[1].x; }
uint bucket_rows() { return params.words[1].y; }
float distance_bias() { return uintBitsToFloat(params.words[1].z); }
float minimum_size() { return uintBitsToFloat(params.words[1].w); }
uint fallback_kind() { return params.words[2].x; }
uint missile_rows() { return params.words[2].y; }
GridPos camera_origin() {
  GridPos g;
  g.x = camera.camera_grid.x;
  g.y = camera.camera_grid.y;
  g.z = camera.camera_grid.z;
  return g;
}
uint render_tick() { return uint(camera.camera_grid.w); }
float render_fraction() { return camera.time_cap.x; }
// The objects the view culls: ships, placed objects, missiles, the sum saturating.
uint object_count() {
  uint a = ship_rows();
  uint b = a > 0xFFFFFFFFu - placed_rows() ? 0xFFFFFFFFu : a + placed_rows();
  return b > 0xFFFFFFFFu - missile_rows() ? 0xFFFFFFFFu : b + missile_rows();
}
// Bucket rows that both the parameters and the bound table hold.
uint bucket_limit() { return min(bucket_rows(), uint(buckets.length())); }
