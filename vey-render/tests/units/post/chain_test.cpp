/*
 * Checks how a scene size is planned into a chain of shrinking images and the passes that run over
 * them. The base is half the scene, further levels halve again, and the passes go down the levels
 * and back up to the base. The last tests cover the render scale by level and the part of each
 * image that a smaller view uses.
 */
#include "vey-render/src/post/chain.hpp"

#include <gtest/gtest.h>

#include "vey-render/src/post/params.hpp"

namespace vey_render::post {
namespace {

struct ChainCase {
  pass::Size scene;
  pass::Size base;
  std::vector<ChainLevel> levels;
};

TEST(Chain, LevelsOfTargetSizes) {
  // A level's third number is its count of halvings from the scene: 1080 >> 4 is 67. Levels stop
  // before a side falls below 8, and after five at the latest: 30 × 16 would still allow 15 × 8.
  // The base never falls below 1 × 1.
  const ChainCase cases[] = {
      {{1, 1}, {1, 1}, {}},
      {{1920, 1080}, {960, 540}, {{480, 270, 2}, {240, 135, 3}, {120, 67, 4}, {60, 33, 5}, {30, 16, 6}}},
      {{31, 200}, {15, 100}, {}},                       // 7 wide at level 1: none
      {{32, 33}, {16, 16}, {{8, 8, 2}}},                // the smallest level there is
      {{4096, 4096}, {2048, 2048}, {{1024, 1024, 2}, {512, 512, 3}, {256, 256, 4}, {128, 128, 5}, {64, 64, 6}}},
      {{3, 1000}, {1, 500}, {}},
  };
  for (const ChainCase& c : cases) {
    const Chain chain = Chain::plan(c.scene);
    EXPECT_EQ(chain.base, c.base) << c.scene.width;
    EXPECT_EQ(chain.levels, c.levels) << c.scene.width;
    EXPECT_EQ(chain.mips(), c.levels.size() + 1) << c.scene.width;
    // One prefilter, then one pass down and one up for each level: five levels make eleven passes.
    EXPECT_EQ(chain.passes.size(), 2 * c.levels.size() + 1) << c.scene.width;
  }
}

TEST(Chain, PassesGoDownThenUpWithConsecutiveSlots) {
  const Chain chain = Chain::plan({1920, 1080});
  const std::vector<ChainPass> expected{
      {ChainStep::Prefilter, 0, 0, 2}, {ChainStep::Down, 0, 1, 3}, {ChainStep::Down, 1, 2, 4},
      {ChainStep::Down, 2, 3, 5},      {ChainStep::Down, 3, 4, 6}, {ChainStep::Down, 4, 5, 7},
      {ChainStep::Up, 5, 4, 8},        {ChainStep::Up, 4, 3, 9},   {ChainStep::Up, 3, 2, 10},
      {ChainStep::Up, 2, 1, 11},       {ChainStep::Up, 1, 0, 12}};
  EXPECT_EQ(chain.passes, expected);
  EXPECT_EQ(Chain::plan({1, 1}).passes, (std::vector<ChainPass>{{ChainStep::Prefilter, 0, 0, 2}}));
}

TEST(RenderScale, TheTableAndAboveIt) {
  // Level n gives 0.5 + n/16, so level 8 reaches 1.0 and higher levels stay there. These values
  // are exact in a float, so plain equality works.
  const float expected[] = {0.5f, 0.5625f, 0.625f, 0.6875f, 0.75f, 0.8125f, 0.875f, 0.9375f, 1.0f};
  for (std::uint32_t level = 0; level < 9; ++level) EXPECT_EQ(pass::render_scale(level), expected[level]) << level;
  for (std::uint32_t level : {9u, 200u, 0xFFFFFFFFu}) EXPECT_EQ(pass::render_scale(level), 1.0f) << level;
}

// A view of 700 × 300 in a 1920 × 1080 target: every chain image is used only from its top-left.
TEST(Chain, ASmallerViewUsesTheTopLeftOfEachLevel) {
  const Chain chain = Chain::plan({1920, 1080});
  // Sides are divided by 2^(mip + 1) and rounded up: at mip 2, 700/8 = 87.5 gives 88 and 300/8 =
  // 37.5 gives 38.
  const pass::Size expected[] = {{350, 150}, {175, 75}, {88, 38}, {44, 19}, {22, 10}, {11, 5}};
  for (std::uint32_t mip = 0; mip < chain.mips(); ++mip)
    EXPECT_EQ(region(chain.mip_size(mip), {700, 300}, mip + 1), expected[mip]) << mip;
  // A full view covers each level whole (the odd sides round up but not past the image).
  for (std::uint32_t mip = 0; mip < chain.mips(); ++mip)
    EXPECT_EQ(region(chain.mip_size(mip), {1920, 1080}, mip + 1), chain.mip_size(mip)) << mip;
}

}  // namespace
}  // namespace vey_render::post
