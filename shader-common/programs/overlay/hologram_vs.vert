#version 460
// overlay: hologram_vs. One edge of a kind's coarsest mesh, posed at the hologram's anchor and
// drawn like a one-quad segment mark. The row is found from the vertex index (base vertex 4 ×
// the row), the edge from the instance (a corner of the kind's index list).
#include "draw.glsl"

struct HologramRow {
  ivec4 anchor_a;  // position (grid steps), kind
  uvec4 anchor_b;  // row, chain value, two words
  vec4 orientation;
  uvec4 style;  // colour, width bits, flags, 0
  uint model_pose;
  float size;
  uint spare_0;
  uint spare_1;
};
struct PoseRow {
  vec4 position_scale;
  vec4 rotation;
};
struct ChainWords {
  uint words[48];
};
struct VolleySumRow {
  vec4 offset_count;
  vec4 velocity;
};

layout(std430, set = 0, binding = 2) readonly buffer HologramRows { HologramRow holograms[]; };
layout(std430, set = 1, binding = 0) readonly buffer DrawnPoses { PoseRow drawn_poses[]; };
layout(std430, set = 1, binding = 1) readonly buffer ModelPoses { PoseRow model_poses[]; };
layout(std430, set = 1, binding = 2) readonly buffer ModelIndices { uint model_indices[]; };
layout(std430, set = 1, binding = 3) readonly buffer ModelVertices { float model_vertices[]; };
layout(std430, set = 1, binding = 4) readonly buffer ChainRows { ChainWords chains[]; };
layout(std430, set = 1, binding = 5) readonly buffer VolleySums { VolleySumRow volley_sums[]; };

vec3 turned(vec4 q, vec3 v) {
  vec3 t = 2.0 * cross(q.xyz, v);
  return v + q.w * t + cross(q.xyz, t);
}

const int kGridLimit = 1 << 30;

bool in_grid(ivec3 g) { return all(lessThanEqual(abs(g), ivec3(kGridLimit))); }

// The anchor's position relative to the camera (m); false when it does not resolve.
bool resolve(ivec4 a, uvec4 b, out vec3 at) {
  at = vec3(0.0);
  uint kind = uint(a.w);
  if (kind == 1u) {
    if (b.x >= uint(drawn_poses.length())) return false;
    PoseRow pose = drawn_poses[b.x];
    if (!(pose.position_scale.w > 0.0)) return false;
    at = pose.position_scale.xyz;
    return true;
  }
  if (kind == 2u) {
    at = vec3(a.xyz - view.camera_grid.xyz) / 128.0;
    return true;
  }
  if (kind == 3u) {
    // A chain anchor names its chain row in the word after the row.
    uint chain = b.y;
    if (chain >= uint(chains.length()) || chain >= uint(volley_sums.length())) return false;
    VolleySumRow sum = volley_sums[chain];
    if (floatBitsToUint(sum.offset_count.w) == 0u) return false;
    ivec3 origin = ivec3(int(chains[chain].words[40]), int(chains[chain].words[41]), int(chains[chain].words[42]));
    if (!in_grid(origin)) return false;
    at = vec3(origin - view.camera_grid.xyz) / 128.0 + sum.offset_count.xyz;
    return true;
  }
  return false;
}

// A corner of the index list as a model point, posed by the model pose.
bool model_point(uint corner, PoseRow pose, out vec3 point) {
  point = vec3(0.0);
  if (corner >= uint(model_indices.length())) return false;
  uint vertex = model_indices[corner];
  if (vertex >= uint(model_vertices.length()) / 8u) return false;
  vec3 local = vec3(model_vertices[vertex * 8u], model_vertices[vertex * 8u + 1u], model_vertices[vertex * 8u + 2u]);
  point = pose.position_scale.xyz + turned(pose.rotation, local * pose.position_scale.w);
  return true;
}

void main() {
  uint v = uint(gl_VertexIndex), k = uint(gl_InstanceIndex);
  uint row_index = v / 4u, corner = v % 4u;
  gl_Position = kCollapsed;
  ends = vec4(0.0);
  before = vec4(0.0);
  depths = vec4(0.0);
  set_tint(0u, 0u);
  code = 0u;
  if (row_index >= uint(holograms.length())) return;
  HologramRow row = holograms[row_index];
  if (row.model_pose >= uint(model_poses.length())) return;
  PoseRow pose = model_poses[row.model_pose];
  vec3 anchor;
  if (!resolve(row.anchor_a, row.anchor_b, anchor)) return;
  vec3 m0, m1;
  if (!model_point(k, pose, m0) || !model_point(k - k % 3u + (k % 3u + 1u) % 3u, pose, m1)) return;
  float f = row.size > 0.0 ? min(1.0, 0.035 * length(anchor) / row.size) : 1.0;
  vec3 p0 = anchor + turned(row.orientation, f * m0), p1 = anchor + turned(row.orientation, f * m1);
  uint flags = row.style.z & 7u;
  float half_width = uintBitsToFloat(row.style.y) * 0.5;
  float h = half_width + kQuadReach / params.pixel_scale;
  gl_Position = space_segment(p0, p1, 0.0, 0.0, true, half_width, h, flags, corner, false);
  set_tint(row.style.x, flags);
  code = flags << 8;
}
