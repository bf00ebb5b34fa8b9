#include "vey-asset/src/triangle.hpp"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace vey_asset::triangle {
namespace {

// An independent reference in double precision: the projection onto the plane when it falls
// inside, else the closest point of the three edges.
struct D3 {
  double x, y, z;
};
D3 d3(vec3 v) { return {v.x, v.y, v.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double distance(D3 a, D3 b) { return std::sqrt(dot(a - b, a - b)); }

D3 segment_reference(D3 p, D3 a, D3 b) {
  const D3 ab = b - a;
  const double l = dot(ab, ab);
  if (l == 0) return a;
  return a + ab * std::clamp(dot(p - a, ab) / l, 0.0, 1.0);
}

// The distance from p to the triangle's edges (the whole of a triangle without area).
double edge_distance(D3 p, D3 a, D3 b, D3 c) {
  return std::min({distance(p, segment_reference(p, a, b)), distance(p, segment_reference(p, b, c)),
                   distance(p, segment_reference(p, c, a))});
}

double reference_distance(vec3 pf, const Triangle& t) {
  const D3 p = d3(pf), a = d3(t.a), b = d3(t.b), c = d3(t.c);
  const D3 n = cross(b - a, c - a);
  const double n2 = dot(n, n);
  if (n2 > 0) {
    const D3 q = p - n * (dot(p - a, n) / n2);
    const double u = dot(cross(c - b, q - b), n), v = dot(cross(a - c, q - c), n), w = dot(cross(b - a, q - a), n);
    if (u >= 0 && v >= 0 && w >= 0) return distance(p, q);
  }
  return edge_distance(p, a, b, c);
}

TEST(ClosestOnTriangle, RegionsOfOneTriangle) {
  const Triangle t{vec3(0, 0, 0), vec3(4, 0, 0), vec3(0, 4, 0)};
  EXPECT_EQ(closest_on_triangle(vec3(-1, -1, 3), t), vec3(0, 0, 0));  // corner a
  EXPECT_EQ(closest_on_triangle(vec3(6, -1, 0), t), vec3(4, 0, 0));   // corner b
  EXPECT_EQ(closest_on_triangle(vec3(-1, 7, 2), t), vec3(0, 4, 0));   // corner c
  EXPECT_EQ(closest_on_triangle(vec3(2, -3, 1), t), vec3(2, 0, 0));   // edge ab
  EXPECT_EQ(closest_on_triangle(vec3(-2, 1, 0), t), vec3(0, 1, 0));   // edge ac
  EXPECT_EQ(closest_on_triangle(vec3(3, 3, 0), t), vec3(2, 2, 0));    // edge bc
  EXPECT_EQ(closest_on_triangle(vec3(1, 1, 5), t), vec3(1, 1, 0));    // the face
}

TEST(ClosestOnTriangle, AgreesWithADoublePrecisionReference) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
  const auto point = [&] { return vec3(coordinate(random), coordinate(random), coordinate(random)); };
  for (int i = 0; i < 20000; ++i) {
    const Triangle t{point(), point(), point()};
    const vec3 p = point();
    const vec3 q = closest_on_triangle(p, t);
    EXPECT_NEAR(distance(d3(p), d3(q)), reference_distance(p, t), 1e-4) << i;
  }
}

// The mended fault: triangles without area (collinear, or a point) and slivers whose area rounds
// away could divide by zero inside the face formula. The answer must stay a finite point of the
// triangle, here one on its edges.
TEST(ClosestOnTriangle, DegenerateTrianglesGiveAFinitePointOnThem) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
  std::uniform_real_distribution<float> along(-2.0f, 3.0f);
  std::uniform_real_distribution<float> tiny(-1e-5f, 1e-5f);
  const auto point = [&] { return vec3(coordinate(random), coordinate(random), coordinate(random)); };
  for (int i = 0; i < 50000; ++i) {
    const vec3 a = point();
    const vec3 b = i % 5 == 0 ? a : point();
    // c on the line through a and b, sometimes nudged by less than the coordinates' rounding.
    vec3 c = a + (b - a) * along(random);
    if (i % 2 == 0) c = c + vec3(tiny(random), tiny(random), tiny(random));
    const Triangle t = i % 3 == 0 ? Triangle{a, b, c} : Triangle{c, a, b};
    // Points near the line and on it, where the face formula is reached.
    const vec3 p = i % 4 == 0 ? a + (b - a) * along(random) : point();
    const vec3 q = closest_on_triangle(p, t);
    ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z)) << i;
    const double scale = 1e-4 * (1 + std::fmax(distance(d3(a), d3(b)), distance(d3(a), d3(c))));
    // On the triangle: a triangle this thin is all edges, to within rounding.
    EXPECT_LE(edge_distance(d3(q), d3(t.a), d3(t.b), d3(t.c)), scale) << i;
    // And the closest such point, to within rounding.
    EXPECT_LE(distance(d3(p), d3(q)), edge_distance(d3(p), d3(t.a), d3(t.b), d3(t.c)) + scale) << i;
  }
}

TEST(SegmentHitsTriangle, EndsEdgesWindingAndMisses) {
  const Triangle t{vec3(-1, -1, 0), vec3(3, -1, 0), vec3(-1, 3, 0)};
  const Triangle flipped{t.a, t.c, t.b};

  const auto down = segment_hits_triangle(vec3(0.25f, 0.25f, 1), vec3(0, 0, -2), t);
  ASSERT_TRUE(down.has_value());
  EXPECT_EQ(down->t, 0.5f);
  EXPECT_FALSE(down->on_edge);
  EXPECT_TRUE(down->facing);  // arrives from the normal's side (+z)
  EXPECT_FALSE(segment_hits_triangle(vec3(0.25f, 0.25f, 1), vec3(0, 0, -2), flipped)->facing);
  EXPECT_FALSE(segment_hits_triangle(vec3(0.25f, 0.25f, -1), vec3(0, 0, 2), t)->facing);

  // Both ends count.
  EXPECT_EQ(segment_hits_triangle(vec3(0.25f, 0.25f, 1), vec3(0, 0, -1), t)->t, 1.0f);
  EXPECT_EQ(segment_hits_triangle(vec3(0.25f, 0.25f, 0), vec3(0, 0, 1), t)->t, 0.0f);
  EXPECT_FALSE(segment_hits_triangle(vec3(0.25f, 0.25f, 1), vec3(0, 0, -0.99f), t).has_value());

  // On an edge and on a corner; just outside.
  const auto edge = segment_hits_triangle(vec3(1, -1, 1), vec3(0, 0, -2), t);
  ASSERT_TRUE(edge.has_value());
  EXPECT_TRUE(edge->on_edge);
  EXPECT_TRUE(segment_hits_triangle(vec3(-1, -1, 1), vec3(0, 0, -2), t)->on_edge);
  EXPECT_FALSE(segment_hits_triangle(vec3(1, -1.0001f, 1), vec3(0, 0, -2), t).has_value());

  // A zero-length segment, a degenerate triangle and a segment in the triangle's plane miss.
  EXPECT_FALSE(segment_hits_triangle(vec3(0, 0, 0), vec3(0, 0, 0), t).has_value());
  EXPECT_FALSE(segment_hits_triangle(vec3(0, 0, 1), vec3(0, 0, -2), Triangle{t.a, t.b, (t.a + t.b) * 0.5f}).has_value());
  EXPECT_FALSE(segment_hits_triangle(vec3(-2, 0, 0), vec3(4, 0, 0), t).has_value());
}

// A watertight test lets no segment slip between triangles that share their edges: every segment
// that crosses a closed height field (random heights on a jittered grid) hits at least one of its
// triangles.
TEST(SegmentHitsTriangle, WatertightAcrossSharedEdges) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
  std::uniform_real_distribution<float> height(-1.0f, 1.0f);
  constexpr int kCells = 8;
  vec3 grid[kCells + 1][kCells + 1];
  for (int i = 0; i <= kCells; ++i) {
    for (int j = 0; j <= kCells; ++j) {
      const bool border = i == 0 || j == 0 || i == kCells || j == kCells;
      grid[i][j] = vec3(float(i) + (border ? 0 : jitter(random)), float(j) + (border ? 0 : jitter(random)), height(random));
    }
  }
  std::vector<Triangle> field;
  for (int i = 0; i < kCells; ++i) {
    for (int j = 0; j < kCells; ++j) {
      field.push_back({grid[i][j], grid[i + 1][j], grid[i + 1][j + 1]});
      field.push_back({grid[i][j], grid[i + 1][j + 1], grid[i][j + 1]});
    }
  }
  std::uniform_real_distribution<float> inside(0.5f, kCells - 0.5f);
  std::uniform_real_distribution<float> slope(-0.2f, 0.2f);
  for (int k = 0; k < 20000; ++k) {
    const vec3 top(inside(random), inside(random), 5);
    const vec3 delta(slope(random), slope(random), -10);
    int hits = 0;
    for (const Triangle& t : field) hits += segment_hits_triangle(top, delta, t).has_value() ? 1 : 0;
    ASSERT_GE(hits, 1) << k;
  }

  // On the common edge of a flat quad, both report on_edge.
  const Triangle left{vec3(0, 0, 0), vec3(0, 2, 0), vec3(-2, 0, 0)};
  const Triangle right{vec3(0, 2, 0), vec3(0, 0, 0), vec3(2, 0, 0)};
  for (const float y : {0.1f, 0.7f, 1.3f, 1.9f}) {
    const auto l = segment_hits_triangle(vec3(0, y, 1), vec3(0, 0, -2), left);
    const auto r = segment_hits_triangle(vec3(0, y, 1), vec3(0, 0, -2), right);
    ASSERT_TRUE(l && r) << y;
    EXPECT_TRUE(l->on_edge && r->on_edge) << y;
  }
}

}  // namespace
}  // namespace vey_asset::triangle
