#pragma once
// A bounding-volume tree over a fixed list of triangles (a rock model's), built once and then
// asked in the model's own coordinates (metres): the closest point of the surface within a
// maximum distance, the first hit of a segment, and every crossing of a segment (for inside tests
// by crossing parity).
//
//   TriangleTree tree(triangles);
//   auto q = tree.nearest(p, 50.0f);                    // the closest point, or none
//   auto hits = tree.crossings(o, d);                   // none when a crossing is ambiguous
//   FirstHit first{.origin = o, .delta = d, .max_t = 1.0f};
//   tree.walk(first);                                   // first.found, first.t
//
// Nodes are kept breadth-first, the root first; every leaf covers a contiguous run of the
// reordered triangles. Queries walk depth-first with a fixed stack of 33 node indices and
// allocate nothing (only `crossings` allocates, for its list).
#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vey-asset/src/triangle.hpp"
#include "vey-common/src/isolation/payload.hpp"

namespace vey_asset::tree {

using triangle::Triangle;
using triangle::TriangleHit;
using vey_shader_common::vec3;

inline constexpr std::uint32_t kLeafSize = 4;
inline constexpr std::size_t kWalkDepth = 33;

// An axis-aligned box; with nothing in it, `min` is +∞ and `max` −∞ on every axis.
struct Aabb {
  vec3 min;
  vec3 max;
  [[nodiscard]] static Aabb empty();
  void grow(vec3 point);
  bool operator==(const Aabb&) const = default;
};

// A leaf holds `count` triangles (1 to 4; 0 only for the root of an empty tree) from `first`;
// an inner node's children are `first` and `first` + 1.
struct Node {
  Aabb box;
  std::uint32_t first;
  std::uint8_t count;
  bool leaf;
  bool operator==(const Node&) const = default;
};

// One triangle during the build: its input index and its corner sum a + b + c.
struct Entry {
  std::uint32_t index;
  vec3 corner_sum;
  Triangle triangle;
};

// A question walked over the tree: whether the walk enters a node's box, and what it does with
// a leaf's triangles (in run order).
template <class Q>
concept TreeQuery = requires(Q& query, const Aabb& box, std::span<const Triangle> triangles) {
  { query.enters(box) } -> std::convertible_to<bool>;
  query.leaf(triangles);
};

// Whether the segment from `origin` to origin + delta meets the box grown by a margin relative to
// the magnitudes involved, bounds included.
[[nodiscard]] bool segment_enters(vec3 origin, vec3 delta, const Aabb& box);

// The first hit of a segment no further than `max_t`; hits on an edge count, and of equal hits
// the later triangle in walk order wins.
struct FirstHit {
  bool found = false;
  float t = 0.0f;
  vec3 origin;
  vec3 delta;
  float max_t = 1.0f;

  [[nodiscard]] bool enters(const Aabb& box) const;
  void leaf(std::span<const Triangle> triangles);
};

// Every crossing of a segment, in walk order; a hit on an edge makes the whole answer ambiguous.
struct Crossings {
  std::vector<TriangleHit> hits;
  vec3 origin;
  vec3 delta;
  bool ambiguous = false;

  [[nodiscard]] bool enters(const Aabb& box) const;
  void leaf(std::span<const Triangle> triangles);
};

class TriangleTree {
 public:
  // Takes at most 2^32 − 1 triangles; the rest are ignored.
  explicit TriangleTree(std::span<const Triangle> triangles);

  // The closest point of any triangle within `max_distance` (a point exactly at it counts), or
  // none; a negative maximum finds nothing.
  [[nodiscard]] std::optional<vec3> nearest(vec3 point, float max_distance) const;
  // The distance to that closest point.
  [[nodiscard]] std::optional<float> nearest_m(vec3 point, float max_distance) const;
  // Every crossing of the segment from `origin` to origin + delta, in walk order (callers sort by
  // t); none when one falls exactly on an edge.
  [[nodiscard]] std::optional<std::vector<TriangleHit>> crossings(vec3 origin, vec3 delta) const;

  template <TreeQuery Q>
  void walk(Q& query) const;

  [[nodiscard]] const std::vector<Node>& nodes() const { return nodes_; }
  [[nodiscard]] const std::vector<Triangle>& triangles() const { return triangles_; }

 private:
  std::vector<Node> nodes_;
  std::vector<Triangle> triangles_;
};

namespace detail {
// A panic: the tree breaks a rule that its build always keeps.
[[noreturn]] void broken_tree(vey_common::isolation::StaticText what);
}  // namespace detail

template <TreeQuery Q>
void TriangleTree::walk(Q& query) const {
  std::array<std::uint32_t, kWalkDepth> stack;
  std::size_t depth = 0;
  stack[depth++] = 0;
  while (depth > 0) {
    const std::uint32_t at = stack[depth - 1];
    if (at >= nodes_.size()) detail::broken_tree("a child among the nodes");
    const Node& node = nodes_[at];
    if (!query.enters(node.box)) {
      --depth;
    } else if (!node.leaf) {
      stack[depth - 1] = node.first + 1;
      if (depth == kWalkDepth) detail::broken_tree("room on a walk's stack");
      stack[depth++] = node.first;
    } else {
      if (node.first > triangles_.size() || node.count > triangles_.size() - node.first) {
        detail::broken_tree("a leaf's triangles among the triangles");
      }
      query.leaf(std::span<const Triangle>(triangles_).subspan(node.first, node.count));
      --depth;
    }
  }
}

}  // namespace vey_asset::tree
