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
  const CullNeed need = CullNeed::of(6, 4, 9, own, missiles, entries, 2);
  EXPECT_EQ(need, (CullNeed{19, 4 + 2 + 7 + 9, 4 * 1 + 2 * 3}));
  EXPECT_EQ(need.objects(), 22u) << "the counts hold more instances than rows";
  EXPECT_EQ(CullNeed::of(0, 0, 0, own, missiles, {}, 0), (CullNeed{0, 22, 0})) << "no kinds installed";
}

TEST(CullNeedTest, RowCountsAreCappedAndSumsSaturate) {
  const std::array<std::uint64_t, 1> huge{kU64Max / 2};
  const std::array<scene::InstanceCount, 2> own{{{0, 3}, {0, 3}}};
  const CullNeed need = CullNeed::of(kU64Max, 1ull << 40, 5, own, {}, huge, 0);
  EXPECT_EQ(need.rows, 2 * kU32Max + 5) << "ship and placed rows each capped at 2^32 - 1";
  EXPECT_EQ(need.entries, kU64Max);
}

TEST(CullNeedTest, RowsTheCountsLeaveOutAreCulledAndCountAsFallbackDots) {
  // 10 ship rows of which 3 hold ships of kind 0; the others are free rows or kindless ships,
  // which the kernels cull all the same and draw as the fallback (kind 1) dot.
  const std::array<std::uint64_t, 2> entries{4, 2};
  const std::array<scene::InstanceCount, 1> own{{{0, 3}}};
  const CullNeed need = CullNeed::of(10, 0, 0, own, {}, entries, 1);
  EXPECT_EQ(need.objects(), 10u);
  EXPECT_EQ(need.entries, 3u * 4 + 7u * 2);
}

TEST(CullNeedTest, AnInstanceFillsATierAndACrossFadePartnerPerNodeAndOneRowPerNodeOfEachMount) {
  namespace sc = vey_shader_common;
  // Kind 0: a hull of 3 nodes with two groups (2 turrets of kind 1, 1 of kind 2); kind 1 has 2
  // nodes, kind 2 none (an impostor-only model still fills one row); a group of kind 9 lies
  // beyond the kinds, and kind 3's group lies beyond the group table.
  std::array<sc::KindRow, 4> kinds{};
  kinds[0].pose_count = 3;
  kinds[0].first_group = 0;
  kinds[0].group_count = 3;
  kinds[1].pose_count = 2;
  kinds[3].pose_count = 1;
  kinds[3].first_group = 3;
  kinds[3].group_count = 1;
  const std::array<sc::MountGroupRow, 3> groups{{{1, 0.1f, 0, 2}, {2, 0.1f, 2, 1}, {9, 0.1f, 3, 5}}};
  const auto per = entries_per_kind(kinds, groups);
  EXPECT_EQ(per, (std::vector<std::uint64_t>{2 * 3 + 2 * 2 + 1 * 1, 2 * 2, 2 * 1, 2 * 1}));
}

TEST(CullNeedTest, TheFrameKeepsTheLargestOfEachFigureAmongItsViews) {
  CullNeed frame;
  frame.keep({10, 2, 30});
  frame.keep({5, 8, 1});
  EXPECT_EQ(frame, (CullNeed{10, 8, 30}));
}

}  // namespace
}  // namespace vey_render::cull
