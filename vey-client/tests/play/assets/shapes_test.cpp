// The kind shapes: hull outlines against a Python model of the reduction written from its
// definition, the rock tier rule, and the three rock queries against a brute-force scan of every
// triangle in double precision, for rocks placed far from the origin.
#include "vey-client/src/play/assets/shapes.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "vey-common/tests/helpers/test_paths.hpp"
#include "vey-common/tests/scratch_folder.hpp"

namespace vey_client::play::assets::shapes {
namespace {

using vey_asset::mesh::MeshFile;
using vey_asset::mesh::MeshParts;

AssetName name(const char* text) { return *AssetName::make(text); }

// A mesh of one primitive per tier list entry: tier k draws the first `counts[k]` triangles of
// `triangles` (so tiers shrink as prefixes), all on node 0.
MeshFile mesh_of(const std::vector<std::array<vec3, 3>>& triangles, const std::vector<std::uint32_t>& counts,
                 vey_asset::mesh::Affine node = vey_asset::mesh::Affine::identity(), float bound = 1000.0f) {
  MeshParts parts;
  for (const auto& triangle : triangles) {
    for (const vec3 p : triangle) {
      parts.indices.push_back(static_cast<std::uint32_t>(parts.vertices.size()));
      parts.vertices.push_back({{p.x, p.y, p.z, 0, 0, 1, 0, 0}});
    }
  }
  vey_asset::mesh::Primitive primitive{std::nullopt, 0, {}};
  float coverage = 1.0f;
  for (const std::uint32_t count : counts) {
    parts.tiers.push_back({coverage, static_cast<std::uint32_t>(parts.vertices.size()), 3 * counts.front()});
    primitive.ranges.push_back({0, 3 * count});
    coverage /= 2.0f;
  }
  parts.primitives.push_back(primitive);
  parts.nodes.push_back({std::nullopt, node, 0});
  parts.bounds = {vec3(0, 0, 0), bound};
  auto mesh = MeshFile::make(std::move(parts));
  EXPECT_TRUE(mesh.has_value());
  return std::move(*mesh);
}

// The triangle wound so that its normal points away from the origin (for shapes star-shaped
// around it).
std::array<vec3, 3> outward(std::array<vec3, 3> t) {
  const vec3 ab = t[1] - t[0];
  const vec3 ac = t[2] - t[0];
  const vec3 n(ab.y * ac.z - ab.z * ac.y, ab.z * ac.x - ab.x * ac.z, ab.x * ac.y - ab.y * ac.x);
  const vec3 centre = t[0] + t[1] + t[2];
  if (n.x * centre.x + n.y * centre.y + n.z * centre.z < 0) std::swap(t[1], t[2]);
  return t;
}

// A closed star-shaped rock around the origin: a latitude-longitude sphere of `rings` bands and
// `segments` around, 2 × segments × (rings − 1) triangles, each corner's radius drawn from
// [radius × 0.7, radius], every triangle wound so that its normal points out.
std::vector<std::array<vec3, 3>> rock_triangles(std::mt19937& random, std::uint32_t rings, std::uint32_t segments,
                                                float radius) {
  std::uniform_real_distribution<float> bumps(0.7f * radius, radius);
  std::vector<vec3> corners;
  const auto direction = [&](std::uint32_t ring, std::uint32_t segment) {
    const double theta = std::numbers::pi * ring / rings;
    const double phi = 2.0 * std::numbers::pi * segment / segments;
    return std::array<double, 3>{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
  };
  const auto place = [&](std::uint32_t ring, std::uint32_t segment) {
    const auto d = direction(ring, segment);
    const double r = bumps(random);
    corners.push_back(vec3(static_cast<float>(d[0] * r), static_cast<float>(d[1] * r), static_cast<float>(d[2] * r)));
  };
  place(0, 0);
  for (std::uint32_t ring = 1; ring < rings; ++ring) {
    for (std::uint32_t segment = 0; segment < segments; ++segment) place(ring, segment);
  }
  place(rings, 0);
  const auto at = [&](std::uint32_t ring, std::uint32_t segment) -> vec3 {
    if (ring == 0) return corners.front();
    if (ring == rings) return corners.back();
    return corners[1 + (ring - 1) * segments + segment % segments];
  };
  std::vector<std::array<vec3, 3>> out;
  const auto add = [&](vec3 a, vec3 b, vec3 c) { out.push_back(outward({a, b, c})); };
  for (std::uint32_t ring = 0; ring < rings; ++ring) {
    for (std::uint32_t segment = 0; segment < segments; ++segment) {
      if (ring > 0) add(at(ring, segment), at(ring, segment + 1), at(ring + 1, segment));
      if (ring + 1 < rings) add(at(ring, segment + 1), at(ring + 1, segment + 1), at(ring + 1, segment));
    }
  }
  return out;
}

// A box of half-sides hx, hy, hz, normals out.
std::vector<std::array<vec3, 3>> box(float hx, float hy, float hz) {
  const auto c = [&](int i) { return vec3(i & 1 ? hx : -hx, i & 2 ? hy : -hy, i & 4 ? hz : -hz); };
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<std::array<vec3, 3>> out;
  for (const auto& f : faces) {
    out.push_back(outward({c(f[0]), c(f[1]), c(f[2])}));
    out.push_back(outward({c(f[0]), c(f[2]), c(f[3])}));
  }
  return out;
}

// ---- hulls ----------------------------------------------------------------------------------

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }
double cross(vec2 o, vec2 a, vec2 b) {
  return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

// Clouds whose coordinates are small whole numbers, so that every cross product is exact and the
// properties below can be checked exactly.
std::vector<vec2> grid_cloud(std::mt19937& random, std::size_t count, int reach) {
  std::uniform_int_distribution<int> coordinate(-reach, reach);
  std::vector<vec2> out;
  for (std::size_t i = 0; i < count; ++i) out.emplace_back(float(coordinate(random)), float(coordinate(random)));
  return out;
}

// Points on and inside a circle: hulls of many corners, which the reduction cuts to 12.
std::vector<vec2> round_cloud(std::mt19937& random, std::size_t count) {
  std::uniform_real_distribution<float> angle(0.0f, 6.2831855f);
  std::uniform_real_distribution<float> size(0.1f, 80.0f);
  std::uniform_real_distribution<float> inner(0.0f, 1.0f);
  const float r = size(random);
  std::vector<vec2> out;
  for (std::size_t i = 0; i < count; ++i) {
    const float a = angle(random);
    const float k = i % 3 == 0 ? inner(random) : 1.0f;
    out.emplace_back(r * k * std::cos(a), r * k * std::sin(a));
  }
  return out;
}

TEST(HullShape, RandomCloudsAreConvexCounterClockwiseAndMatchTheReference) {
  std::mt19937 random(24);
  std::string cases;
  std::size_t reduced = 0;
  for (int n = 0; n < 600; ++n) {
    const bool exact = n % 2 == 0;
    std::vector<vec2> cloud = exact ? grid_cloud(random, 1 + n % 97, 2 + n % 40) : round_cloud(random, 3 + n % 61);
    if (n % 7 == 0) cloud.push_back(cloud.front());  // a repeated point
    if (n % 11 == 0) cloud.emplace_back(-0.0f, 0.0f), cloud.emplace_back(0.0f, -0.0f);
    const std::vector<vec2> outline = convex_hull(cloud);

    ASSERT_LE(outline.size(), kOutlineCorners);
    const std::size_t k = outline.size();
    for (std::size_t i = 0; i < k; ++i) {
      for (std::size_t j = i + 1; j < k; ++j) EXPECT_FALSE(outline[i] == outline[j]) << "a repeated corner, cloud " << n;
    }
    if (exact && k >= 3) {
      // Counter-clockwise with no collinear corner: every turn is strictly left.
      for (std::size_t i = 0; i < k; ++i) EXPECT_GT(cross(outline[i], outline[(i + 1) % k], outline[(i + 2) % k]), 0.0);
      // Nothing was cut away unless the reduction ran, which ends at exactly 12 corners.
      if (k < kOutlineCorners) {
        for (const vec2 p : cloud) {
          for (std::size_t i = 0; i < k; ++i) EXPECT_GE(cross(outline[i], outline[(i + 1) % k], p), 0.0) << "cloud " << n;
        }
      }
    }
    if (k == kOutlineCorners) ++reduced;

    char word[32];
    cases += "hull";
    for (const vec2 p : cloud) {
      std::snprintf(word, sizeof word, " %x %x", bits(p.x), bits(p.y));
      cases += word;
    }
    cases += " |";
    for (const vec2 p : outline) {
      std::snprintf(word, sizeof word, " %x %x", bits(p.x), bits(p.y));
      cases += word;
    }
    cases += '\n';
  }
  EXPECT_GT(reduced, 100u) << "the clouds must exercise the reduction";

  const vey_common::testing::ScratchFolder folder("vey-hulls");
  const std::string path = (folder.path / "cases.txt").string();
  std::ofstream(path) << cases;
  const std::string command = "/usr/bin/python3 " + vey_common::testing::test_path("VEY_SOURCE_DIR") +
                              "/vey-client/tests/play/assets/hull_reference.py " + path;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(HullShape, SmallCloudsStaySortedWithoutRepeats) {
  struct Case {
    std::vector<vec2> cloud;
    std::vector<vec2> outline;
  };
  const Case cases[] = {
      {{}, {}},
      {{{3, 1}}, {{3, 1}}},
      {{{3, 1}, {-2, 5}, {3, 1}}, {{-2, 5}, {3, 1}}},
      {{{0.0f, 1}, {-0.0f, 1}}, {{-0.0f, 1}}},  // −0 sorts first and +0 repeats it
      {{{2, 2}, {0, 0}, {1, 1}, {3, 3}}, {{0, 0}, {3, 3}}},  // collinear: the two ends
      {{{0, 0}, {2, 0}, {1, 0}, {2, 2}, {0, 2}, {1, 1}}, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
  };
  for (const Case& c : cases) {
    const auto got = convex_hull(c.cloud);
    ASSERT_EQ(got.size(), c.outline.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(bits(got[i].x), bits(c.outline[i].x));
      EXPECT_EQ(got[i].y, c.outline[i].y);
    }
  }
}

TEST(HullShape, IsTheCoarsestTierSeenFromAboveWithTheMeshRadius) {
  // A box from x 0 to 4, y −1 to 1, z −1 to 2, placed by its node's translation: the coarsest
  // tier; the finer tier 0 also draws a triangle far out, which the outline must not see.
  std::vector<std::array<vec3, 3>> triangles = box(2.0f, 1.0f, 1.5f);
  triangles.push_back({vec3(50, 0, 0), vec3(0, 0, 50), vec3(0, 1, 0)});
  const vey_asset::mesh::Affine shift{{1, 0, 0, 0, 1, 0, 0, 0, 1, 2.0f, 0.0f, 0.5f}};
  const MeshFile mesh = mesh_of(triangles, {13, 12}, shift, 7.5f);
  const picture::HullShape hull = hull_of(mesh);
  EXPECT_EQ(hull.radius_m, 7.5f);
  // (x, y, z) → (−z, x): z −1 … 2 gives −2 … 1, x 0 … 4 stays.
  const std::vector<vec2> want{{-2, 0}, {1, 0}, {1, 4}, {-2, 4}};
  EXPECT_EQ(hull.outline, want);
  EXPECT_EQ(from_above(vec3(1, 2, 3)), vec2(-3, 1));
}

// ---- rock tiers -----------------------------------------------------------------------------

TEST(RockShape, UsesTheFirstTierOfAtMost4096TrianglesElseTheLast) {
  struct Case {
    std::vector<std::uint32_t> tiers;
    std::size_t chosen;
  };
  const Case cases[] = {
      {{4096}, 0}, {{4097, 4096, 10}, 1}, {{5000, 4097}, 1}, {{4097, 10, 3}, 1}, {{12}, 0},
  };
  std::mt19937 random(5);
  std::vector<std::array<vec3, 3>> many;
  while (many.size() < 5000) {
    for (const auto& t : rock_triangles(random, 9, 16, 10.0f)) many.push_back(t);
  }
  for (const Case& c : cases) {
    const MeshFile mesh = mesh_of(many, c.tiers);
    EXPECT_EQ(rock_tier(mesh), c.chosen);
    const RockShape rock = RockShape::of(mesh);
    EXPECT_EQ(rock.tree.triangles().size(), c.tiers[c.chosen]);
  }
}

TEST(RockShape, RadiusIsTheFarthestCornerOfTheChosenTier) {
  // 4096 triangles of the box (within √7.25 m), then one reaching 12 m that only tier 0 draws.
  const std::vector<std::array<vec3, 3>> cube = box(2.0f, 1.0f, 1.5f);
  std::vector<std::array<vec3, 3>> triangles;
  for (std::size_t i = 0; i < 4096; ++i) triangles.push_back(cube[i % cube.size()]);
  triangles.push_back({vec3(12, 0, 0), vec3(0, 0, 0), vec3(0, 1, 0)});
  EXPECT_EQ(RockShape::of(mesh_of(triangles, {4097})).radius, 12.0f) << "the only tier, though too fine";
  EXPECT_EQ(RockShape::of(mesh_of(triangles, {4097, 4096})).radius, std::sqrt(7.25f));
}

// ---- rock queries against brute force -------------------------------------------------------

using D3 = std::array<double, 3>;
D3 operator-(const D3& a, const D3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
D3 operator+(const D3& a, const D3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
D3 operator*(const D3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
D3 cross(const D3& a, const D3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The rock's triangles placed in the world, in metres relative to its position.
struct Placed {
  std::vector<std::array<D3, 3>> triangles;

  Placed(const std::vector<std::array<vec3, 3>>& model, vec4 q, float scale) {
    const D3 u{q.x, q.y, q.z};
    const double w = q.w;
    const auto turn = [&](vec3 p) {  // q p q*, then scaled
      const D3 v{p.x * double(scale), p.y * double(scale), p.z * double(scale)};
      const D3 t = cross(u, v) * 2.0;
      return v + t * w + cross(u, t);
    };
    for (const auto& t : model) triangles.push_back({turn(t[0]), turn(t[1]), turn(t[2])});
  }

  // Every t of the line o + t·d through a triangle (Möller–Trumbore, any t).
  std::vector<double> line_crossings(const D3& o, const D3& d) const {
    std::vector<double> ts;
    for (const auto& [a, b, c] : triangles) {
      const D3 e1 = b - a, e2 = c - a, p = cross(d, e2);
      const double det = dot(e1, p);
      if (std::fabs(det) < 1e-30) continue;
      const D3 s = o - a;
      const double u = dot(s, p) / det;
      const D3 q = cross(s, e1);
      const double v = dot(d, q) / det;
      if (u < 0 || v < 0 || u + v > 1) continue;
      ts.push_back(dot(e2, q) / det);
    }
    std::sort(ts.begin(), ts.end());
    return ts;
  }

  double distance(const D3& p) const {
    double best = INFINITY;
    for (const auto& [a, b, c] : triangles) {
      // The closest point by projection onto the plane, else onto the three edges.
      const D3 n = cross(b - a, c - a);
      const double nn = dot(n, n);
      const D3 onto = p - n * (dot(p - a, n) / nn);
      const bool in = dot(cross(b - a, onto - a), n) >= 0 && dot(cross(c - b, onto - b), n) >= 0 &&
                      dot(cross(a - c, onto - c), n) >= 0;
      if (in) {
        best = std::min(best, std::sqrt(dot(p - onto, p - onto)));
        continue;
      }
      for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
        const double k = std::clamp(dot(p - x, y - x) / dot(y - x, y - x), 0.0, 1.0);
        const D3 e = x + (y - x) * k;
        best = std::min(best, std::sqrt(dot(p - e, p - e)));
      }
    }
    return best;
  }
};

D3 rel(GridPos at, GridPos p) {
  return {(double(p.x) - at.x) / 128.0, (double(p.y) - at.y) / 128.0, (double(p.z) - at.z) / 128.0};
}

struct Scene {
  GridPos at;
  vec4 rotation;
  float scale;
};

Scene random_scene(std::mt19937& random) {
  std::uniform_int_distribution<int> far(-(1 << 29) + (1 << 20), (1 << 29) - (1 << 20));
  std::normal_distribution<float> normal;
  std::uniform_real_distribution<float> scales(0.5f, 40.0f);
  vec4 q(normal(random), normal(random), normal(random), normal(random));
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  q = vec4(q.x / n, q.y / n, q.z / n, q.w / n);
  GridPos at{far(random), far(random), far(random)};
  at.x += at.x >= 0 ? (1 << 29) : -(1 << 29);  // at least 2^29 steps (4,194 km) out
  return {at, q, scales(random)};
}

GridPos near(std::mt19937& random, GridPos at, double reach_m) {
  std::uniform_real_distribution<double> offset(-reach_m, reach_m);
  return {at.x + int(std::lround(offset(random) * 128)), at.y + int(std::lround(offset(random) * 128)),
          at.z + int(std::lround(offset(random) * 128))};
}

class RockQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 random(7);
    model = rock_triangles(random, 17, 24, 10.0f);
    mesh.emplace(mesh_of(model, {static_cast<std::uint32_t>(model.size())}));
    rock.emplace(RockShape::of(*mesh));
  }
  std::vector<std::array<vec3, 3>> model;
  std::optional<MeshFile> mesh;
  std::optional<RockShape> rock;
};

TEST_F(RockQueries, BuriedMatchesABruteForceScan) {
  std::mt19937 random(31);
  int with_parts = 0;
  for (int n = 0; n < 400; ++n) {
    const Scene s = random_scene(random);
    const Placed placed(model, s.rotation, s.scale);
    const double size = 10.0 * s.scale;
    const GridPos a = near(random, s.at, 2.0 * size);
    const GridPos b = near(random, s.at, 2.0 * size);
    const D3 o = rel(s.at, a);
    const D3 d = rel(s.at, b) - o;
    const double length = std::sqrt(dot(d, d));
    // The brute force: enter and leave in turn along the whole line, cut to the segment, 1 m or more.
    const std::vector<double> ts = placed.line_crossings(o, d);
    ASSERT_EQ(ts.size() % 2, 0u) << "a closed rock";
    std::vector<std::pair<double, double>> want;
    bool borderline = false;
    for (std::size_t i = 0; i + 1 < ts.size(); i += 2) {
      const double first = std::max(0.0, ts[i]);
      const double last = std::min(1.0, ts[i + 1]);
      if (!(first < last)) continue;
      if (std::fabs((last - first) * length - 1.0) < 1e-2) borderline = true;
      if ((last - first) * length >= 1.0) want.emplace_back(first, last);
    }
    if (borderline) continue;
    const picture::LineParts got = rock->buried(s.at, s.rotation, a, b, s.scale);
    ASSERT_EQ(got.size(), want.size()) << "case " << n;
    const double tolerance = 2e-3 / length;  // 2 mm along the segment
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].first, want[i].first, tolerance) << "case " << n;
      EXPECT_NEAR(got[i].second, want[i].second, tolerance) << "case " << n;
      if (want[i].first == 0.0) {
        EXPECT_EQ(got[i].first, 0.0f) << "a start inside is exactly 0, case " << n;
      }
    }
    with_parts += got.empty() ? 0 : 1;
  }
  EXPECT_GT(with_parts, 100);
}

TEST_F(RockQueries, RayMatchesABruteForceScan) {
  std::mt19937 random(41);
  std::normal_distribution<float> normal;
  int hits = 0;
  for (int n = 0; n < 400; ++n) {
    const Scene s = random_scene(random);
    const Placed placed(model, s.rotation, s.scale);
    const GridPos start = near(random, s.at, 30.0 * s.scale);
    // Towards the rock, give or take.
    const D3 to = rel(start, s.at) + D3{normal(random) * 8.0 * s.scale, normal(random) * 8.0 * s.scale, 0.0};
    const double l = std::sqrt(dot(to, to));
    const vec3 direction(float(to[0] / l), float(to[1] / l), float(to[2] / l));
    const D3 o = rel(s.at, start);
    std::optional<double> want;
    for (const double t : placed.line_crossings(o, {direction.x, direction.y, direction.z})) {
      if (t >= 0) {
        want = t;
        break;
      }
    }
    const std::optional<float> got = rock->placed_ray_m(s.at, s.rotation, start, direction, s.scale);
    ASSERT_EQ(got.has_value(), want.has_value()) << "case " << n;
    if (got) {
      EXPECT_NEAR(*got, *want, 2e-3 + 1e-6 * *want) << "case " << n;
      ++hits;
    }
  }
  EXPECT_GT(hits, 100);
}

TEST_F(RockQueries, SignedDistanceMatchesABruteForceScan) {
  std::mt19937 random(53);
  int inside = 0;
  for (int n = 0; n < 300; ++n) {
    const Scene s = random_scene(random);
    const Placed placed(model, s.rotation, s.scale);
    const GridPos point = near(random, s.at, 9.0 * s.scale);
    const D3 p = rel(s.at, point);
    // Inside by the parity of the crossings of a ray from the point.
    const std::vector<double> ts = placed.line_crossings(p, {0.3, 0.5, 0.81});
    const bool in = std::count_if(ts.begin(), ts.end(), [](double t) { return t > 0; }) % 2 == 1;
    const double gap = placed.distance(p);
    const std::optional<float> got = rock->placed_signed_m(s.at, s.rotation, point, s.scale, 1e9f);
    ASSERT_TRUE(got.has_value()) << "case " << n;
    // Within 1 m of the surface the way out is a part too short to count, so the sign is not
    // asked there.
    if (in && gap < 1.0) {
      EXPECT_NEAR(std::fabs(*got), gap, 2e-3 + 1e-6 * gap) << "case " << n;
      continue;
    }
    EXPECT_NEAR(*got, in ? -gap : gap, 2e-3 + 1e-6 * gap) << "case " << n;
    if (in) ++inside;
    if (!in && gap > 1.0) {
      EXPECT_FALSE(rock->placed_signed_m(s.at, s.rotation, point, s.scale, float(gap) - 0.5f)) << "beyond the limit";
    }
  }
  EXPECT_GT(inside, 50);
}

// A box rock 20 × 20 × 20 m at scale 1, along the x axis through its middle.
class BoxRock : public ::testing::Test {
 protected:
  static GridPos m(double x) { return GridPos{int(std::lround(x * 128)), 0, 0}; }
  RockShape rock = RockShape::of(mesh_of(box(10, 10, 10), {12}));
  static constexpr vec4 kTurn{0, 0, 0, 1};
};

TEST_F(BoxRock, BuriedPartsAtTheirEdges) {
  struct Case {
    double a, b;
    picture::LineParts parts;
  };
  const Case cases[] = {
      {0, 30, {{0.0f, 10.0f / 30.0f}}},            // from inside: exactly 0
      {-15, -9.5, {}},                             // 0.5 m inside: dropped
      {-15, -8.5, {{5.0f / 6.5f, 1.0f}}},          // 1.5 m inside
      {-20, 20, {{0.25f, 0.75f}}},                 // through
      {3, 3, {}},                                  // no length
      {-40, -20, {}},                              // the rock lies beyond the segment's end
  };
  for (const Case& c : cases) {
    const picture::LineParts got = rock.buried({0, 0, 0}, kTurn, m(c.a), m(c.b), 1.0f);
    ASSERT_EQ(got.size(), c.parts.size()) << c.a << " to " << c.b;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].first, c.parts[i].first, 1e-5f);
      EXPECT_NEAR(got[i].second, c.parts[i].second, 1e-5f);
      if (c.parts[i].first == 0.0f) {
        EXPECT_EQ(got[i].first, 0.0f);
      }
    }
  }
  // Off the axis, beyond 1.01 × the radius (√300 m), the clip sphere alone says no.
  EXPECT_TRUE(rock.buried({0, 0, 0}, kTurn, GridPos{-40 * 128, 18 * 128, 0}, GridPos{40 * 128, 18 * 128, 0}, 1.0f).empty());
}

TEST_F(BoxRock, SignedDistanceIsNegativeInsideAndLimitedOutside) {
  EXPECT_FLOAT_EQ(*rock.placed_signed_m({0, 0, 0}, kTurn, m(0), 1.0f, 0.0f), -10.0f) << "the centre, a limit of 0";
  EXPECT_FLOAT_EQ(*rock.placed_signed_m({0, 0, 0}, kTurn, m(7), 1.0f, 0.0f), -3.0f);
  EXPECT_FLOAT_EQ(*rock.placed_signed_m({0, 0, 0}, kTurn, m(12), 1.0f, 5.0f), 2.0f);
  EXPECT_FALSE(rock.placed_signed_m({0, 0, 0}, kTurn, m(12), 1.0f, 1.5f));
  // Beyond the bounding sphere (√300 m) the inside test is not run; the distance still holds.
  EXPECT_FLOAT_EQ(*rock.placed_signed_m({0, 0, 0}, kTurn, m(40), 1.0f, 100.0f), 30.0f);
  // The picture's question has no limit.
  const vey_asset::field::RockPlacement placement{0, {{0, 0, 0}, kTurn}, 2.0f};
  EXPECT_FLOAT_EQ(*rock.placed_signed_m(placement, m(1000)), 980.0f);
  EXPECT_FLOAT_EQ(*rock.placed_ray_m({0, 0, 0}, kTurn, m(-100), vec3(1, 0, 0), 2.0f), 80.0f);
  EXPECT_FALSE(rock.placed_ray_m({0, 0, 0}, kTurn, m(-100), vec3(-1, 0, 0), 2.0f));
}

// ---- the shapes of a whole asset set --------------------------------------------------------

TEST(KindShapes, HullsForBodiesWithMeshesRocksForListedNamesWithMeshes) {
  const MeshFile hull_mesh = mesh_of(box(1, 1, 1), {12});
  const MeshFile rock_mesh = mesh_of(box(5, 5, 5), {12});
  const Meshes meshes{{name("frigate"), &hull_mesh}, {name("rock-a"), &rock_mesh}, {name("rock-b"), &rock_mesh}};
  const picture::BodyFiles bodies{{name("frigate"), nullptr}, {name("station"), nullptr}};
  const auto field = [](std::vector<AssetName> rocks) {
    auto layout = std::make_shared<vey_asset::field::FieldLayout>();
    layout->rock_kinds = std::move(rocks);
    return std::shared_ptr<const vey_asset::field::FieldLayout>(layout);
  };
  const FieldLayouts fields{{name("arena"), field({name("rock-a"), name("rock-z")})},
                            {name("belt"), field({name("rock-b"), name("rock-a")})}};
  KindShapes shapes = KindShapes::of(meshes, bodies, fields);
  EXPECT_EQ(shapes.bodies.size(), 2u);
  ASSERT_EQ(shapes.hulls.size(), 1u) << "the station has no mesh";
  EXPECT_EQ(shapes.hulls.begin()->first, name("frigate"));
  ASSERT_EQ(shapes.rocks.size(), 2u) << "rock-z has no mesh";
  EXPECT_FLOAT_EQ(shapes.rocks.at(name("rock-a"))->radius, std::sqrt(75.0f));

  picture::AssetTables tables;
  tables.kinds.emplace(name("frigate"), 3);
  std::move(shapes).fill(tables);
  EXPECT_EQ(tables.kinds.size(), 1u);
  ASSERT_TRUE(tables.hulls.has_value());
  EXPECT_EQ(tables.hulls->size(), 1u);
  EXPECT_EQ(tables.rocks.size(), 2u);
  EXPECT_EQ(tables.bodies.size(), 2u);
}

}  // namespace
}  // namespace vey_client::play::assets::shapes
