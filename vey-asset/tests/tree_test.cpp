#include "vey-asset/src/tree.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "vey-asset/src/mesh.hpp"
#include "vey-asset/tests/brute_force.hpp"
#include "vey-asset/tests/forge/mesh_writer.hpp"

namespace vey_asset::tree {
namespace {


using brute::crossing_ts;
using brute::dot;
using brute::distance2;
using brute::nearest_d2;
using brute::sorted_ts;

std::vector<Triangle> soup(std::mt19937& random, std::size_t count, float spread, float size) {
  std::uniform_real_distribution<float> place(-spread, spread);
  std::uniform_real_distribution<float> offset(-size, size);
  std::vector<Triangle> out;
  for (std::size_t i = 0; i < count; ++i) {
    const vec3 centre(place(random), place(random), place(random));
    const auto corner = [&] { return centre + vec3(offset(random), offset(random), offset(random)); };
    out.push_back({corner(), corner(), corner()});
  }
  return out;
}

// Every node reachable once from the root, children after their parent, boxes holding what is
// under them, leaves of 1 to 4 triangles covering every triangle exactly once.
void expect_sound(const TriangleTree& tree) {
  const auto& nodes = tree.nodes();
  std::vector<int> covered(tree.triangles().size(), 0);
  std::vector<int> reached(nodes.size(), 0);
  reached[0] = 1;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    ASSERT_EQ(reached[i], 1) << i;
    if (n.leaf) {
      ASSERT_GE(n.count, 1);
      ASSERT_LE(n.count, 4);
      for (std::uint32_t k = n.first; k < n.first + n.count; ++k) {
        ++covered[k];
        for (const vec3 c : {tree.triangles()[k].a, tree.triangles()[k].b, tree.triangles()[k].c}) {
          for (int axis = 0; axis < 3; ++axis) {
            ASSERT_LE(n.box.min[axis], c[axis]);
            ASSERT_GE(n.box.max[axis], c[axis]);
          }
        }
      }
    } else {
      ASSERT_GT(n.first, i);
      ASSERT_LT(n.first + 1, nodes.size());
      for (const std::uint32_t child : {n.first, n.first + 1}) {
        ++reached[child];
        for (int axis = 0; axis < 3; ++axis) {
          ASSERT_LE(n.box.min[axis], nodes[child].box.min[axis]);
          ASSERT_GE(n.box.max[axis], nodes[child].box.max[axis]);
        }
      }
    }
  }
  EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](int c) { return c == 1; }));
}

TEST(TreeBuild, EmptyTreeIsOneLeafWithAnInvertedBox) {
  const TriangleTree tree(std::span<const Triangle>{});
  ASSERT_EQ(tree.nodes().size(), 1U);
  EXPECT_TRUE(tree.nodes()[0].leaf);
  EXPECT_EQ(tree.nodes()[0].count, 0);
  EXPECT_EQ(tree.nodes()[0].box, Aabb::empty());
  EXPECT_GT(tree.nodes()[0].box.min.x, tree.nodes()[0].box.max.x);
  EXPECT_FALSE(tree.nearest(vec3(0, 0, 0), 1e30f).has_value());
  EXPECT_EQ(tree.crossings(vec3(-1, -2, -3), vec3(5, 6, 7)), std::vector<TriangleHit>{});
  FirstHit first{.origin = vec3(-1, -2, -3), .delta = vec3(5, 6, 7)};
  tree.walk(first);
  EXPECT_FALSE(first.found);
}

TEST(TreeBuild, LeafSplitAndTieBreak) {
  std::mt19937 random(1);
  const auto four = soup(random, 4, 10, 1);
  const TriangleTree small(four);
  ASSERT_EQ(small.nodes().size(), 1U);
  EXPECT_EQ(small.nodes()[0].count, 4);
  EXPECT_EQ(small.triangles(), four);  // a leaf of 4: no split, input order

  // Five triangles spread along x: an inner root, leaves of 2 and 3, the two smallest keys first.
  std::vector<Triangle> five;
  for (const float x : {40.0f, 10.0f, 30.0f, 0.0f, 20.0f}) five.push_back({vec3(x, 0, 0), vec3(x + 1, 0, 0), vec3(x, 1, 0)});
  const TriangleTree split(five);
  ASSERT_EQ(split.nodes().size(), 3U);
  EXPECT_FALSE(split.nodes()[0].leaf);
  EXPECT_EQ(split.nodes()[0].first, 1U);
  EXPECT_EQ(split.nodes()[1].count, 2);
  EXPECT_EQ(split.nodes()[2].count, 3);
  std::vector<float> xs;
  for (const Triangle& t : split.triangles()) xs.push_back(t.a.x);
  EXPECT_EQ(xs, (std::vector<float>{0, 10, 20, 30, 40}));

  // Six triangles with the same corner sum: input order decides, the three lowest go first.
  std::vector<Triangle> same;
  for (int i = 0; i < 6; ++i) {
    const float s = float(6 - i);  // different shapes, each with the corner sum (0, 1, 0)
    same.push_back({vec3(s, 0, 0), vec3(-s, 0, 0), vec3(0, 1, 0)});
  }
  const TriangleTree tied(same);
  ASSERT_EQ(tied.nodes().size(), 3U);
  EXPECT_EQ(tied.nodes()[1].count, 3);
  EXPECT_EQ(tied.triangles(), same);  // inputs 0, 1, 2 in the first child, 3, 4, 5 in the second
}

TEST(TreeBuild, LeavesSortedByTheirParentsAxisAndTheTreeIsSound) {
  std::mt19937 random(2);
  for (const std::size_t count : {5, 9, 16, 17, 100, 1000, 4097}) {
    const auto triangles = soup(random, count, 50, 3);
    const TriangleTree tree(triangles);
    expect_sound(tree);
    EXPECT_EQ(tree.triangles().size(), count);
  }
  // A leaf comes from a run of 5 to 9, sorted whole: its triangles follow its parent's axis.
  const auto triangles = soup(random, 300, 50, 1);
  const TriangleTree tree(triangles);
  int leaves = 0;
  for (const Node& parent : tree.nodes()) {
    if (parent.leaf) continue;
    const vec3 extent = parent.box.max - parent.box.min;
    const int axis = extent.z > std::fmax(extent.x, extent.y) ? 2 : (extent.y > extent.x ? 1 : 0);
    for (const std::uint32_t child : {parent.first, parent.first + 1}) {
      const Node& leaf = tree.nodes()[child];
      if (!leaf.leaf) continue;
      ++leaves;
      std::vector<float> keys;
      for (std::uint32_t k = leaf.first; k < leaf.first + leaf.count; ++k) {
        const Triangle& t = tree.triangles()[k];
        keys.push_back((t.a + t.b + t.c)[axis]);
      }
      EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << child;
    }
  }
  EXPECT_GT(leaves, 60);
}

TEST(TreeQueries, AgreeWithBruteForceOnRandomSoups) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> place(-60, 60);
  std::uniform_real_distribution<float> reach(0, 30);
  for (int round = 0; round < 6; ++round) {
    const auto triangles = soup(random, 200 + 300 * round, 50, 4);
    const TriangleTree tree(triangles);
    for (int q = 0; q < 400; ++q) {
      const vec3 p(place(random), place(random), place(random));
      const float max_distance = q % 4 == 0 ? 1e30f : reach(random);
      const auto expected = nearest_d2(triangles, p, max_distance);
      const auto found = tree.nearest(p, max_distance);
      ASSERT_EQ(found.has_value(), expected.has_value()) << round << " " << q;
      if (found) {
        EXPECT_EQ(distance2(*found, p), *expected);
        EXPECT_EQ(tree.nearest_m(p, max_distance), std::sqrt(*expected));
      }

      const vec3 o(place(random), place(random), place(random));
      const vec3 d = vec3(place(random), place(random), place(random)) - o;
      EXPECT_EQ(sorted_ts(tree.crossings(o, d)), crossing_ts(triangles, o, d));

      const float max_t = q % 3 == 0 ? 1.0f : reach(random) / 30.0f;
      FirstHit first{.origin = o, .delta = d, .max_t = max_t};
      tree.walk(first);
      const std::optional<float> expected_first = brute::first_hit_t(triangles, o, d, max_t);
      ASSERT_EQ(first.found, expected_first.has_value());
      if (expected_first) {
        EXPECT_EQ(first.t, *expected_first);
      }
    }
  }
}

// Triangles without area (a point, two equal corners, collinear corners) mixed into a soup: the
// tree still agrees with the brute-force scan, a nearest point that lands on one is a finite point
// of it, and those whose corners coincide are never hit.
TEST(TreeQueries, DegenerateTrianglesAmongSoundOnes) {
  std::mt19937 random(8);
  std::uniform_real_distribution<float> place(-30, 30);
  auto triangles = soup(random, 300, 25, 3);
  std::vector<Triangle> flat;
  std::vector<Triangle> pinched;
  for (std::size_t i = 0; i < triangles.size(); i += 3) {
    Triangle& t = triangles[i];
    if (i % 9 == 0) {
      t.b = t.c = t.a;
    } else if (i % 9 == 3) {
      t.c = t.b;
    } else {
      t.b = t.a + vec3(2, 0, 0);  // on one line along x
      t.c = t.a - vec3(1.5f, 0, 0);
    }
    flat.push_back(t);
    if (i % 9 != 6) pinched.push_back(t);
  }
  const TriangleTree tree(triangles);
  const TriangleTree only_flat(flat);
  const TriangleTree only_pinched(pinched);
  for (int q = 0; q < 300; ++q) {
    const vec3 p(place(random), place(random), place(random));
    const auto found = tree.nearest(p, 1e30f);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(distance2(*found, p), *nearest_d2(triangles, p, 1e30f)) << q;
    const auto on_flat = only_flat.nearest(p, 1e30f);
    ASSERT_TRUE(on_flat.has_value());
    EXPECT_TRUE(std::isfinite(on_flat->x) && std::isfinite(on_flat->y) && std::isfinite(on_flat->z)) << q;
    EXPECT_EQ(distance2(*on_flat, p), *nearest_d2(flat, p, 1e30f)) << q;

    const vec3 o(place(random), place(random), place(random));
    const vec3 d = vec3(place(random), place(random), place(random)) - o;
    EXPECT_EQ(sorted_ts(tree.crossings(o, d)), crossing_ts(triangles, o, d)) << q;
    EXPECT_EQ(sorted_ts(only_pinched.crossings(o, d)), std::vector<float>{}) << q;
    FirstHit first{.origin = o, .delta = d};
    only_pinched.walk(first);
    EXPECT_FALSE(first.found) << q;
  }
}

TEST(TreeQueries, SegmentEndsSharedEdgesAndFaces) {
  // A flat square of two triangles in z = 0 sharing the diagonal from (0, 0) to (2, 2), and ten
  // more triangles elsewhere so that the square is not the root's only leaf.
  std::vector<Triangle> triangles{{vec3(0, 0, 0), vec3(2, 0, 0), vec3(2, 2, 0)},
                                  {vec3(0, 0, 0), vec3(2, 2, 0), vec3(0, 2, 0)}};
  for (int i = 0; i < 10; ++i) triangles.push_back({vec3(10 + i, 0, 5), vec3(11 + i, 0, 5), vec3(10 + i, 1, 5)});
  const TriangleTree tree(triangles);

  // Ending on a face: t = 1; starting on it: t = 0.
  EXPECT_EQ(sorted_ts(tree.crossings(vec3(1.5f, 0.5f, 1), vec3(0, 0, -1))), (std::vector<float>{1.0f}));
  EXPECT_EQ(sorted_ts(tree.crossings(vec3(1.5f, 0.5f, 0), vec3(0, 0, 1))), (std::vector<float>{0.0f}));

  // Through the shared diagonal: the crossings are ambiguous; the first hit is still reported.
  EXPECT_EQ(tree.crossings(vec3(1, 1, 1), vec3(0, 0, -2)), std::nullopt);
  FirstHit first{.origin = vec3(1, 1, 1), .delta = vec3(0, 0, -2)};
  tree.walk(first);
  EXPECT_TRUE(first.found);
  EXPECT_EQ(first.t, 0.5f);

  // A first hit beyond max_t is ignored; the limit itself counts.
  FirstHit short_of{.origin = vec3(1.5f, 0.5f, 1), .delta = vec3(0, 0, -2), .max_t = 0.49f};
  tree.walk(short_of);
  EXPECT_FALSE(short_of.found);
  FirstHit at_limit{.origin = vec3(1.5f, 0.5f, 1), .delta = vec3(0, 0, -2), .max_t = 0.5f};
  tree.walk(at_limit);
  EXPECT_TRUE(at_limit.found);

  // A segment parallel to an axis whose origin lies exactly on a box face still enters.
  EXPECT_TRUE(segment_enters(vec3(2, 1, 0), vec3(0, 1, 0), Aabb{vec3(0, 0, 0), vec3(2, 2, 0)}));
  EXPECT_TRUE(segment_enters(vec3(1, 1, 0), vec3(0, 0, 3), Aabb{vec3(0, 0, 0), vec3(2, 2, 0)}));
  EXPECT_FALSE(segment_enters(vec3(2.01f, 1, 0), vec3(0, 1, 0), Aabb{vec3(0, 0, 0), vec3(2, 2, 0)}));
  EXPECT_FALSE(segment_enters(vec3(-1, 1, 0), vec3(0.5f, 0, 0), Aabb{vec3(0, 0, 0), vec3(2, 2, 0)}));

  // The nearest point with maximum distance 0 on the surface, and with a negative maximum.
  EXPECT_EQ(tree.nearest(vec3(1.5f, 0.5f, 0), 0.0f), vec3(1.5f, 0.5f, 0));
  EXPECT_EQ(tree.nearest(vec3(1.5f, 0.5f, 0), -1.0f), std::nullopt);
  EXPECT_EQ(tree.nearest(vec3(1.5f, 0.5f, 3), 3.0f), vec3(1.5f, 0.5f, 0));  // exactly at the maximum
  EXPECT_EQ(tree.nearest(vec3(1.5f, 0.5f, 3), 2.99f), std::nullopt);
}

TEST(TreeQueries, CrossingParityTellsInsideFromOutside) {
  // A closed sphere of radius 10 made by the forge, read back through the mesh reader.
  const auto spec = forge::MeshSpec::sphere(24, 48, 10.0f);
  const auto mesh = mesh::MeshFile::decode(spec.write());
  ASSERT_TRUE(mesh.has_value());
  std::vector<Triangle> triangles;
  for (std::size_t i = 0; i < mesh->indices().size(); i += 3) {
    triangles.push_back({mesh->vertices()[mesh->indices()[i]].position(),
                         mesh->vertices()[mesh->indices()[i + 1]].position(),
                         mesh->vertices()[mesh->indices()[i + 2]].position()});
  }
  const TriangleTree tree(triangles);
  std::mt19937 random(9);
  std::uniform_real_distribution<float> place(-14, 14);
  int decided = 0;
  for (int i = 0; i < 3000; ++i) {
    const vec3 p(place(random), place(random), place(random));
    const float r = std::sqrt(dot(p, p));
    if (std::fabs(r - 10.0f) < 0.5f) continue;  // too near the faceted surface to tell
    const vec3 far = vec3(place(random), place(random), place(random)) * 100.0f;
    const auto hits = tree.crossings(p, far - p);
    if (!hits) continue;
    ++decided;
    EXPECT_EQ(hits->size() % 2 == 1, r < 10.0f) << i;
  }
  EXPECT_GT(decided, 2500);
}

}  // namespace
}  // namespace vey_asset::tree
