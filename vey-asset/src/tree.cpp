/*
 * Builds a binary tree of bounding boxes over a set of triangles and answers nearest-point,
 * first-hit and crossing queries on it. The constructor splits runs of entries at their median,
 * breadth first, and copies the triangles out once the order is final, so a leaf needs just an
 * offset and a count. A query is an object that `walk` drives: `enters` says whether a box can
 * still matter, `leaf` tests triangles, and the result gathers in the object itself. What a leaf
 * finds feeds back into later `enters` calls.
 */
#include "vey-asset/src/tree.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <limits>

#include "vey-common/src/isolation/panic.hpp"

namespace vey_asset::tree {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// Runs shorter than this are sorted whole; longer ones are only split at their median.
constexpr std::size_t kSortedRun = 17;

float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float largest_magnitude(vec3 v) { return std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z))); }

// IEEE 754 totalOrder as an unsigned key: −NaN < −∞ < … < −0 < +0 < … < +∞ < +NaN.
std::uint32_t total_order_key(float x) {
  const auto bits = std::bit_cast<std::uint32_t>(x);
  // Negative floats grow in magnitude as their bits grow, so inverting reverses them: −0 becomes
  // 0x7FFFFFFF, just below +0 at 0x80000000.
  return (bits & 0x8000'0000U) != 0 ? ~bits : bits | 0x8000'0000U;
}

Aabb box_of(std::span<const Entry> run) {
  Aabb box = Aabb::empty();
  for (const Entry& e : run) {
    box.grow(e.triangle.a);
    box.grow(e.triangle.b);
    box.grow(e.triangle.c);
  }
  return box;
}

// x, then y when its extent is strictly greater, then z when strictly greater than both.
int split_axis(const Aabb& box) {
  const vec3 extent = box.max - box.min;
  int axis = 0;
  if (extent.y > extent.x) axis = 1;
  if (extent.z > std::fmax(extent.x, extent.y)) axis = 2;
  return axis;
}

// The squared distance from the point to the box (the point clamped into it, axis by axis).
float distance2_to_box(vec3 p, const Aabb& box) {
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float q = p[i] < box.min[i] ? box.min[i] : (p[i] > box.max[i] ? box.max[i] : p[i]);
    const float d = p[i] - q;
    sum += d * d;
  }
  return sum;
}

}  // namespace

namespace detail {
void broken_tree(vey_common::isolation::StaticText what) { vey_common::isolation::panic(what); }
}  // namespace detail

// Inverted infinities, so the first `grow` sets both bounds. A NaN coordinate fails both
// comparisons there and leaves the box unchanged.
Aabb Aabb::empty() { return Aabb{vec3(kInf, kInf, kInf), vec3(-kInf, -kInf, -kInf)}; }

void Aabb::grow(vec3 p) {
  for (int i = 0; i < 3; ++i) {
    min[i] = p[i] < min[i] ? p[i] : min[i];
    max[i] = p[i] > max[i] ? p[i] : max[i];
  }
}

bool segment_enters(vec3 o, vec3 d, const Aabb& box) {
  // Widens the box by a margin scaled to the inputs, so rounding does not reject a box whose
  // triangle is hit. Magnitudes 1, 1 and 2 give 4 × 2⁻¹⁹, about 7.6e-6.
  const float u = 0x1p-19f * (largest_magnitude(o) + largest_magnitude(d) +
                              std::fmax(largest_magnitude(box.min), largest_magnitude(box.max)));
  float enter = 0.0f;
  float exit = 1.0f;
  for (int i = 0; i < 3; ++i) {
    const float lo = box.min[i] - u;
    const float hi = box.max[i] + u;
    // A segment parallel to this slab would divide by zero; it either lies within the slab
    // throughout or misses the box.
    if (d[i] == 0.0f) {
      if (o[i] < lo || o[i] > hi) return false;
      continue;
    }
    const float t1 = (lo - o[i]) / d[i];
    const float t2 = (hi - o[i]) / d[i];
    // A NaN candidate leaves its bound as it was.
    if (!std::isnan(t1) && !std::isnan(t2)) {
      enter = std::fmax(enter, std::fmin(t1, t2));
      exit = std::fmin(exit, std::fmax(t1, t2));
    }
    if (enter > exit) return false;
  }
  return true;
}

// Hits are fractions of `delta`, so after a hit the segment is cut at `t` and boxes wholly beyond
// it are skipped.
bool FirstHit::enters(const Aabb& box) const { return segment_enters(origin, delta * (found ? t : max_t), box); }

void FirstHit::leaf(std::span<const Triangle> triangles) {
  for (const Triangle& tri : triangles) {
    const auto hit = triangle::segment_hits_triangle(origin, delta, tri);
    if (hit && hit->t <= (found ? t : max_t)) {
      found = true;
      t = hit->t;
    }
  }
}

// Once ambiguous, every further box is refused, which cuts the rest of the walk short.
bool Crossings::enters(const Aabb& box) const { return !ambiguous && segment_enters(origin, delta, box); }

void Crossings::leaf(std::span<const Triangle> triangles) {
  for (const Triangle& tri : triangles) {
    const auto hit = triangle::segment_hits_triangle(origin, delta, tri);
    if (!hit) continue;
    if (hit->on_edge) {
      ambiguous = true;
      return;
    }
    hits.push_back(*hit);
  }
}

TriangleTree::TriangleTree(std::span<const Triangle> input) {
  const std::size_t taken = std::min<std::size_t>(input.size(), std::numeric_limits<std::uint32_t>::max());
  std::vector<Entry> entries;
  entries.reserve(taken);
  for (std::size_t i = 0; i < taken; ++i) {
    const Triangle& tri = input[i];
    // The corner sum is three times the centroid and orders the same way, without a division.
    entries.push_back(Entry{static_cast<std::uint32_t>(i), tri.a + tri.b + tri.c, tri});
  }

  struct Work {
    std::size_t offset;
    std::size_t length;
  };
  // Empty input still yields one root node, a leaf of length 0.
  std::deque<Work> queue{{0, entries.size()}};
  while (!queue.empty()) {
    const Work work = queue.front();
    queue.pop_front();
    const std::span<Entry> run = std::span<Entry>(entries).subspan(work.offset, work.length);
    const Aabb box = box_of(run);
    const auto node_index = static_cast<std::uint32_t>(nodes_.size());
    if (run.size() <= kLeafSize) {
      // The count is stored in eight bits, so `kLeafSize` must not exceed 255.
      nodes_.push_back(Node{box, static_cast<std::uint32_t>(work.offset), static_cast<std::uint8_t>(run.size()), true});
      continue;
    }
    const int axis = split_axis(box);
    const auto before = [axis](const Entry& l, const Entry& r) {
      const std::uint32_t kl = total_order_key(l.corner_sum[axis]);
      const std::uint32_t kr = total_order_key(r.corner_sum[axis]);
      // The index breaks ties, making the order strict even for coinciding centroids, so the split
      // does not depend on the sorting algorithm.
      return kl != kr ? kl < kr : l.index < r.index;
    };
    const std::size_t k = run.size() / 2;
    if (run.size() < kSortedRun) {
      std::sort(run.begin(), run.end(), before);
    } else {
      std::nth_element(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(k), run.end(), before);
    }
    // Nodes are numbered in queue order, so the children land after this node and all those still
    // waiting. The root gets 0 + 0 + 1 = 1; node 1, with node 2 queued, gets 1 + 1 + 1 = 3. The
    // second child is always the next index, and both must be pushed together.
    const auto first_child = static_cast<std::uint32_t>(node_index + queue.size() + 1);
    queue.push_back({work.offset, k});
    queue.push_back({work.offset + k, run.size() - k});
    nodes_.push_back(Node{box, first_child, 0, false});
  }

  // Must follow all splitting: leaf offsets refer to the final order of `entries`.
  triangles_.reserve(entries.size());
  for (const Entry& e : entries) triangles_.push_back(e.triangle);
}

std::optional<vec3> TriangleTree::nearest(vec3 point, float max_distance) const {
  // Squaring below would turn a negative limit into a valid one: −2 would search as 2.
  if (max_distance < 0.0f) return std::nullopt;
  struct Nearest {
    vec3 point;
    float best;
    std::optional<vec3> answer;
    // `best` is a squared distance that shrinks with each find. Equality counts, so a limit of 0
    // still finds a point on the surface.
    bool enters(const Aabb& box) const { return distance2_to_box(point, box) <= best; }
    void leaf(std::span<const Triangle> triangles) {
      for (const Triangle& tri : triangles) {
        const vec3 q = triangle::closest_on_triangle(point, tri);
        const float d2 = dot(q - point, q - point);
        if (d2 <= best) {
          best = d2;
          answer = q;
        }
      }
    }
  } query{point, max_distance * max_distance, std::nullopt};
  walk(query);
  return query.answer;
}

std::optional<float> TriangleTree::nearest_m(vec3 point, float max_distance) const {
  const auto q = nearest(point, max_distance);
  if (!q) return std::nullopt;
  return std::sqrt(dot(*q - point, *q - point));
}

std::optional<std::vector<TriangleHit>> TriangleTree::crossings(vec3 origin, vec3 delta) const {
  Crossings query{.origin = origin, .delta = delta};
  walk(query);
  if (query.ambiguous) return std::nullopt;
  // No value means an edge was hit; an empty vector means nothing was crossed. The move is
  // explicit because returning a member would copy it.
  return std::move(query.hits);
}

}  // namespace vey_asset::tree
