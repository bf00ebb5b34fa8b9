#pragma once
// The two triangle tests under the triangle tree's queries, exact about their boundaries: the
// closest point of a triangle to a point (the Voronoi-region method) and the watertight
// segment-triangle test (Woop, Benthin and Wald), which reports hits exactly on an edge.
//
//   auto q = closest_on_triangle(p, tri);             // a finite point of the triangle
//   auto hit = segment_hits_triangle(o, d, tri);      // from o to o + d; none when it misses
#include <optional>

#include "shader-common/src/glsl.hpp"

namespace vey_asset::triangle {

using vey_shader_common::vec3;

struct Triangle {
  vec3 a;
  vec3 b;
  vec3 c;
  bool operator==(const Triangle&) const = default;
};

struct TriangleHit {
  float t;       // the fraction along the segment, 0 to 1
  bool on_edge;  // the hit lies exactly on an edge (or a corner)
  bool facing;   // the normal (b − a) × (c − a) points against the segment
  bool operator==(const TriangleHit&) const = default;
};

// The closest point of the triangle to `p`. For finite corners the answer is always a finite
// point of the triangle, degenerate triangles (a segment or a point) included.
[[nodiscard]] vec3 closest_on_triangle(vec3 p, const Triangle& triangle);

// Where the segment from `origin` to origin + delta meets the triangle, both ends included; none
// for a miss, a degenerate triangle or a zero-length segment.
[[nodiscard]] std::optional<TriangleHit> segment_hits_triangle(vec3 origin, vec3 delta, const Triangle& triangle);

}  // namespace vey_asset::triangle
