// The four bind groups every overlay kernel uses: "overlay view" (0), "overlay scene" (1),
// "overlay cull" (2) and "overlay labels" (3), with what the mark kernels share: anchors, the
// arc chord rule and the emission of a mark into its list.
#include "bindings.glsl"
#include "shader-common/src/overlay.hpp"
OVERLAY_VIEW_BLOCK(0, 0)
OVERLAY_PARAMS_BLOCK(0, 1)

// A class row of "overlay classes": size, flag byte, first outline point, outline point count.
struct ClassRow {
  float size;
  uint flags;
  uint first;
  uint count;
};
struct PoseRow {
  vec4 position_scale;
  vec4 rotation;
};
struct VolleySumRow {
  vec4 offset_count;
  vec4 velocity;
};

layout(std430, set = 0, binding = 2) readonly buffer ItemRows { OverlayItem items[]; };
layout(std430, set = 0, binding = 3) readonly buffer ShapePoints { vec2 shape_points[]; };
layout(std430, set = 0, binding = 4) readonly buffer ClassRows { ClassRow classes[]; };
layout(std430, set = 0, binding = 5) buffer MarkRows { Mark marks[]; };
layout(std430, set = 0, binding = 6) buffer MarkLists { uint lists[]; };
layout(std430, set = 0, binding = 7) buffer MarkCounts { uint counts[]; };
layout(std430, set = 0, binding = 8) buffer DrawWords { uint draw_words[]; };
layout(std430, set = 1, binding = 0) readonly buffer ShipRows { uint ship_words[]; };   // 28 words a row
layout(std430, set = 1, binding = 1) readonly buffer ChainRows { uint chain_words[]; }; // 48 words a row
layout(std430, set = 1, binding = 2) readonly buffer VolleySums { VolleySumRow volley_sums[]; };
layout(std430, set = 2, binding = 0) readonly buffer CullDecisions { uint decision_words[]; };  // 5 words a row
layout(std430, set = 2, binding = 1) readonly buffer DrawnPoses { PoseRow poses[]; };
layout(std430, set = 2, binding = 2) readonly buffer KindRows { uint kind_words[]; };  // 16 words a row
OVERLAY_LABEL_PARAMS_BLOCK(3, 0)
// label_bin reads, in its last workgroup, what the others wrote: it defines LABEL_WORDS_ACCESS coherent.
#ifndef LABEL_WORDS_ACCESS
#define LABEL_WORDS_ACCESS
#endif
layout(std430, set = 3, binding = 1) LABEL_WORDS_ACCESS buffer LabelWords { uint words[]; };

#include "project.glsl"

const uint kDrawRecordWords = 5u;
const uint kShipRowWords = 28u;
const uint kChainRowWords = 48u;
const uint kDecisionWords = 5u;
const uint kKindRowWords = 16u;
const int kOverlayGridLimit = 1 << 30;

// Writes draw record `record` when it lies inside the buffer.
void write_draw(uint record, uint count, uint instances) {
  uint at = record * kDrawRecordWords;
  if (at + kDrawRecordWords > uint(draw_words.length())) return;
  draw_words[at] = count;
  draw_words[at + 1u] = instances;
  draw_words[at + 2u] = 0u;
  draw_words[at + 3u] = 0u;
  draw_words[at + 4u] = 0u;
}

uint word_or_zero(uint at) { return at < uint(words.length()) ? words[at] : 0u; }

uint ship_word(uint row, uint word) {
  uint at = row * kShipRowWords + word;
  return at < uint(ship_words.length()) ? ship_words[at] : 0u;
}

vec3 quat_turn(vec4 q, vec3 v) {
  vec3 t = 2.0 * cross(q.xyz, v);
  return v + q.w * t + cross(q.xyz, t);
}

bool in_grid(ivec3 g) { return all(lessThanEqual(abs(g), ivec3(kOverlayGridLimit))); }

// A chain row's volley position relative to the camera; false without live missiles or off the grid.
bool volley_at(uint chain, out vec3 at) {
  at = vec3(0.0);
  if (chain >= uint(volley_sums.length()) || (chain + 1u) * kChainRowWords > uint(chain_words.length())) return false;
  VolleySumRow sum = volley_sums[chain];
  if (floatBitsToUint(sum.offset_count.w) == 0u) return false;
  uint base = chain * kChainRowWords + 40u;
  ivec3 origin = ivec3(int(chain_words[base]), int(chain_words[base + 1u]), int(chain_words[base + 2u]));
  if (!in_grid(origin)) return false;
  at = vec3(origin - view.camera_grid.xyz) / 128.0 + sum.offset_count.xyz;
  return true;
}

// An anchor (position words, kind; row, chain word) relative to the camera; false when it does
// not resolve.
bool resolve_anchor(ivec4 a, uvec4 b, out vec3 at) {
  at = vec3(0.0);
  uint kind = uint(a.w);
  if (kind == 1u) {
    if (b.x >= uint(poses.length())) return false;
    PoseRow pose = poses[b.x];
    if (!(pose.position_scale.w > 0.0)) return false;
    at = pose.position_scale.xyz;
    return true;
  }
  if (kind == 2u) {
    at = vec3(a.xyz - view.camera_grid.xyz) / 128.0;
    return true;
  }
  if (kind == 3u) return volley_at(b.y, at);
  return false;
}

// The quads of an arc in space of radius r around a centre at `centre`, sweeping `sweep`.
uint arc_quads(vec3 centre, float r, float sweep, uint least) {
  float d = max(view_near(), length(centre) - r);
  float big = r * pixel_factor(d);
  float e = 0.5 / params.pixel_scale;
  uint n = 1u;
  if (big > e) n = uint(floor(min(128.0, abs(sweep) / (2.0 * acos(1.0 - e / big))))) + 1u;
  return clamp(max(n, least), 1u, 128u);
}

uint mark_quads(Mark m) { return m.head >> 16; }

// Stores a mark: a slot among this frame's marks, then a place in the list of the next power of
// two of its quads. A slot at or past the capacity drops the mark.
void emit(Mark m) {
  uint capacity = params.mark_capacity;
  if (counts.length() < 9) return;
  uint slot = atomicAdd(counts[0], 1u);
  if (slot >= capacity || slot >= uint(marks.length())) return;
  uint q = mark_quads(m);
  uint list = 7u;
  for (uint i = 0u; i < 8u; ++i) {
    if ((1u << i) >= q) {
      list = i;
      break;
    }
  }
  uint k = atomicAdd(counts[1u + list], 1u);
  marks[slot] = m;
  uint at = list * capacity + k;
  if (k < capacity && at < uint(lists.length())) lists[at] = slot;
}

uint with_alpha(uint rgba, float scale) {
  uint alpha = uint(min(255.0, floor(float(rgba >> 24) * scale + 0.5)));
  return (rgba & 0x00FFFFFFu) | (alpha << 24);
}
