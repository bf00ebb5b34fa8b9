#pragma once
// The triangle tree's questions answered by scanning every triangle: the reference the tree's
// tests and its fuzz target hold the tree's answers to.
#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "vey-asset/src/tree.hpp"

namespace vey_asset::tree::brute {

inline float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float distance2(vec3 a, vec3 b) { return dot(a - b, a - b); }

// The squared distance to the closest point of any triangle within `max_distance`, or none.
inline std::optional<float> nearest_d2(std::span<const Triangle> all, vec3 p, float max_distance) {
  if (max_distance < 0) return std::nullopt;
  std::optional<float> best;
  for (const Triangle& t : all) {
    const float d2 = distance2(triangle::closest_on_triangle(p, t), p);
    if (d2 <= max_distance * max_distance && (!best || d2 < *best)) best = d2;
  }
  return best;
}

// Every crossing's t, sorted; none when one falls on an edge.
inline std::optional<std::vector<float>> crossing_ts(std::span<const Triangle> all, vec3 o, vec3 d) {
  std::vector<float> ts;
  for (const Triangle& t : all) {
    const auto hit = triangle::segment_hits_triangle(o, d, t);
    if (!hit) continue;
    if (hit->on_edge) return std::nullopt;
    ts.push_back(hit->t);
  }
  std::sort(ts.begin(), ts.end());
  return ts;
}

// The smallest t of a hit no further than `max_t`, edges included, or none.
inline std::optional<float> first_hit_t(std::span<const Triangle> all, vec3 o, vec3 d, float max_t) {
  std::optional<float> best;
  for (const Triangle& t : all) {
    const auto hit = triangle::segment_hits_triangle(o, d, t);
    if (hit && hit->t <= max_t && (!best || hit->t < *best)) best = hit->t;
  }
  return best;
}

// The tree's crossings as sorted t values (none stays none).
inline std::optional<std::vector<float>> sorted_ts(const std::optional<std::vector<TriangleHit>>& hits) {
  if (!hits) return std::nullopt;
  std::vector<float> ts;
  for (const TriangleHit& h : *hits) ts.push_back(h.t);
  std::sort(ts.begin(), ts.end());
  return ts;
}

}  // namespace vey_asset::tree::brute
