// The triangle tree over any soup of 32-bit floats (infinities, NaNs, degenerate and huge
// triangles included): the build and the three queries must never crash or overrun their walk's
// stack, and the closest point of a triangle with finite, moderate corners is always finite.
//
// Oracle: on a small soup whose values are all zero or between 1e-3 and 1e6 in magnitude (the
// tree's boxes make no promise about NaN corners, nor the scan about subnormal products), the
// nearest point, the crossings and the first hit equal the brute-force scan of every triangle that
// the tree's tests use.
//
// Input: a point, a maximum distance, a segment's origin and delta (10 floats), then 9 floats per
// triangle.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vey-asset/src/tree.hpp"
#include "vey-asset/tests/brute_force.hpp"

namespace {

using vey_asset::triangle::Triangle;
using vey_shader_common::vec3;
namespace brute = vey_asset::tree::brute;

// The scan is quadratic in the fuzzer's eyes: small soups keep each run fast.
constexpr std::size_t kOracleTriangles = 64;

bool moderate(vec3 v) {
  constexpr float kLimit = 1e6f;  // products of such coordinates cannot overflow
  return std::fabs(v.x) <= kLimit && std::fabs(v.y) <= kLimit && std::fabs(v.z) <= kLimit;
}

// Zero, or between 1e-3 and 1e6 in magnitude: products of three such values or of their
// differences neither overflow nor fall into the subnormals, where the scan's own triangle test
// loses its answer (a sliver with 1e-41 corners "hit" a segment passing 1.5e-5 above it).
bool comparable(float c) {
  const float m = std::fabs(c);
  return m == 0.0f || (m >= 1e-3f && m <= 1e6f);
}
bool comparable(vec3 v) { return comparable(v.x) && comparable(v.y) && comparable(v.z); }
bool finite(vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void agree_with_the_scan(const vey_asset::tree::TriangleTree& tree, const std::vector<Triangle>& triangles,
                         vec3 point, float max_distance, vec3 origin, vec3 delta) {
  const auto expected = brute::nearest_d2(triangles, point, max_distance);
  const auto found = tree.nearest(point, max_distance);
  if (found.has_value() != expected.has_value()) __builtin_trap();
  if (found && brute::distance2(*found, point) != *expected) __builtin_trap();

  if (brute::sorted_ts(tree.crossings(origin, delta)) != brute::crossing_ts(triangles, origin, delta)) {
    __builtin_trap();
  }

  vey_asset::tree::FirstHit first{.origin = origin, .delta = delta, .max_t = 1.0f};
  tree.walk(first);
  const auto expected_first = brute::first_hit_t(triangles, origin, delta, 1.0f);
  if (first.found != expected_first.has_value()) __builtin_trap();
  if (first.found && first.t != *expected_first) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<float> values(size / sizeof(float));
  if (!values.empty()) std::memcpy(values.data(), data, values.size() * sizeof(float));
  if (values.size() < 10) return 0;
  const auto at = [&](std::size_t i) { return vec3(values[i], values[i + 1], values[i + 2]); };
  const vec3 point = at(0);
  const float max_distance = values[3];
  const vec3 origin = at(4);
  const vec3 delta = at(7);

  std::vector<Triangle> triangles;
  for (std::size_t i = 10; i + 9 <= values.size(); i += 9) triangles.push_back({at(i), at(i + 3), at(i + 6)});
  bool all_comparable = comparable(point) && comparable(origin) && comparable(delta) && comparable(max_distance);
  for (const Triangle& t : triangles) {
    const bool corners = moderate(t.a) && moderate(t.b) && moderate(t.c);
    all_comparable = all_comparable && comparable(t.a) && comparable(t.b) && comparable(t.c);
    if (!moderate(point) || !corners) continue;
    if (!finite(vey_asset::triangle::closest_on_triangle(point, t))) __builtin_trap();
  }

  const vey_asset::tree::TriangleTree tree(triangles);
  (void)tree.nearest(point, max_distance);
  (void)tree.nearest_m(point, max_distance);
  (void)tree.crossings(origin, delta);
  vey_asset::tree::FirstHit first{.origin = origin, .delta = delta, .max_t = 1.0f};
  tree.walk(first);

  if (all_comparable && triangles.size() <= kOracleTriangles) {
    agree_with_the_scan(tree, triangles, point, max_distance, origin, delta);
  }
  return 0;
}
