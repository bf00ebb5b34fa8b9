// The cull need of a frame: instances and visible rows of one scene, and the largest over views.
#include "vey-render/src/cull/need.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace vey_render::cull {
namespace {

constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

TEST(CullNeedTest, ASceneCountsItsOwnAndItsMissilesInstancesWeighedByTheirKinds) {
  // Kind 0 fills 1 row, kind 1 (a ship with two mounted turrets) 3, kind 2 none; kind 5 lies
  // beyond the table.
  const std::array<std::uint64_t, 3> entries{1, 3, 0};
  const std::array<scene::InstanceCount, 3> own{{{0, 4}, {1, 2}, {5, 7}}};
  const std::array<scene::InstanceCount, 1> missiles{{{2, 9}}};
  const CullNeed need = CullNeed::of(6, 4, 9, own, missiles, entries);
  EXPECT_EQ(need, (CullNeed{19, 4 + 2 + 7 + 9, 4 * 1 + 2 * 3}));
  EXPECT_EQ(CullNeed::of(0, 0, 0, own, missiles, {}), (CullNeed{0, 22, 0})) << "no kinds installed";
}

TEST(CullNeedTest, RowCountsAreCappedAndSumsSaturate) {
  const std::array<std::uint64_t, 1> huge{kU64Max / 2};
  const std::array<scene::InstanceCount, 2> own{{{0, 3}, {0, 3}}};
  const CullNeed need = CullNeed::of(kU64Max, 1ull << 40, 5, own, {}, huge);
  EXPECT_EQ(need.rows, 2 * kU32Max + 5) << "ship and placed rows each capped at 2^32 - 1";
  EXPECT_EQ(need.entries, kU64Max);
}

TEST(CullNeedTest, TheFrameKeepsTheLargestOfEachFigureAmongItsViews) {
  CullNeed frame;
  frame.keep({10, 2, 30});
  frame.keep({5, 8, 1});
  EXPECT_EQ(frame, (CullNeed{10, 8, 30}));
}

}  // namespace
}  // namespace vey_render::cull
