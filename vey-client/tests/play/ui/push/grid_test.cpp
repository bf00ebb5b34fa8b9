// The separation's near grid: every pair a pair test could take as close is listed, in index
// order, over random crowded scenes with repeats, cell edges and points that are not finite (also
// once the points drift within what wider cells allow), and over a scene spread too wide for
// cells; checked against a test of every pair.
#include "vey-client/src/play/ui/push/grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace vey_client::play::ui::push::grid {
namespace {

// The pair tests' bound: only a squared gap that is a number at most this may be close.
bool may_be_close(vec2 a, vec2 b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy <= 1157.0f;
}

// Each point's list is ascending and holds every point that may lie close to it.
void expect_still_listed(const NearGrid& grid, const std::vector<vec2>& points, const char* scene) {
  for (std::uint32_t i = 0; i < points.size(); ++i) {
    const std::span<const std::uint32_t> near = grid.near(i);
    const std::vector<std::uint32_t> listed(near.begin(), near.end());
    for (std::size_t k = 1; k < listed.size(); ++k) ASSERT_LT(listed[k - 1], listed[k]) << scene << " point " << i;
    for (std::uint32_t j = 0; j < points.size(); ++j) {
      if (!may_be_close(points[i], points[j])) continue;
      ASSERT_TRUE(std::ranges::binary_search(listed, j))
          << scene << ": point " << j << " (" << points[j].x << ", " << points[j].y << ") is missing near " << i << " ("
          << points[i].x << ", " << points[i].y << ")";
    }
    // The later list is exactly the near list's indices above i.
    const std::span<const std::uint32_t> later = grid.later(i);
    const std::vector<std::uint32_t> above(std::ranges::upper_bound(listed, i), listed.end());
    ASSERT_EQ(std::vector<std::uint32_t>(later.begin(), later.end()), above) << scene << " point " << i;
  }
}

void expect_near_lists(NearGrid& grid, const std::vector<vec2>& points, float cell, const char* scene) {
  grid.build(points, cell);
  expect_still_listed(grid, points, scene);
}

TEST(MarkSeparationGrid, ListsEveryPairThatMayBeCloseInIndexOrder) {
  std::mt19937 random(50);
  NearGrid grid;  // one grid for every scene, as the separation keeps it
  for (int scene = 0; scene < 60; ++scene) {
    std::uniform_real_distribution<float> x(-50.0f, 400.0f);
    std::uniform_real_distribution<float> y(-20.0f, 300.0f);
    std::vector<vec2> points;
    for (int i = 0; i < 20 + scene * 4; ++i) points.emplace_back(x(random), y(random));
    // Repeats, and pairs across cell edges at just inside and just beyond the bound.
    points.push_back(points.front());
    points.emplace_back(points[1].x + 34.0f, points[1].y);
    points.emplace_back(points[2].x - 34.01f, points[2].y + 0.5f);
    points.emplace_back(points[3].x + 24.0f, points[3].y + 24.0f);
    points.emplace_back(points[4].x, points[4].y - 35.0f);
    if (scene % 3 == 0) {
      points.emplace_back(NAN, 10.0f);
      points.emplace_back(INFINITY, 10.0f);
      points.emplace_back(20.0f, -INFINITY);
    }
    std::ranges::shuffle(points, random);
    expect_near_lists(grid, points, kCell, ("scene " + std::to_string(scene)).c_str());
    // Wider cells, then every point moved up to the drift they allow along each axis.
    constexpr float kDrift = 4.0f;
    grid.build(points, kCell + 2 * kDrift);
    std::uniform_real_distribution<float> drift(-kDrift, kDrift);
    std::vector<vec2> moved = points;
    for (vec2& p : moved) p = vec2(p.x + drift(random), p.y + drift(random));
    expect_still_listed(grid, moved, ("drifted scene " + std::to_string(scene)).c_str());
  }
}

TEST(MarkSeparationGrid, ScenesWithoutCellsStillListTheirPairs) {
  NearGrid grid;
  // Far too wide for cells: every index is near.
  std::vector<vec2> wide = {{0, 0}, {10, 0}, {1.0e7f, 1.0e7f}, {1.0e7f + 5.0f, 1.0e7f}, {NAN, 0}};
  expect_near_lists(grid, wide, kCell, "wide");
  EXPECT_EQ(grid.near(0).size(), wide.size());
  // Nothing finite: nothing is near anything.
  const std::vector<vec2> lost = {{NAN, 0}, {INFINITY, INFINITY}};
  grid.build(lost);
  EXPECT_TRUE(grid.near(0).empty());
  EXPECT_TRUE(grid.near(1).empty());
  EXPECT_TRUE(grid.later(0).empty());
  // One point is near itself; a point that is not finite, beside finite ones, near nothing.
  const std::vector<vec2> one = {{5, 5}, {NAN, NAN}};
  grid.build(one);
  ASSERT_EQ(grid.near(0).size(), 1u);
  EXPECT_EQ(grid.near(0)[0], 0u);
  EXPECT_TRUE(grid.near(1).empty());
  EXPECT_TRUE(grid.later(0).empty());
  EXPECT_TRUE(grid.later(1).empty());
  grid.build({});
}

}  // namespace
}  // namespace vey_client::play::ui::push::grid
