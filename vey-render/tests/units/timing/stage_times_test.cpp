// Stage durations from resolved ticks and written flags, and the sum of views' stage times.
#include <gtest/gtest.h>

#include "vey-render/src/timing/view_timing.hpp"

namespace vey_render::timing {
namespace {

using quality::Duration;
using quality::Stage;

TEST(StageTimes, OnlyStagesWithBothEndsWrittenAndInOrderCount) {
  std::array<std::uint64_t, kSlotCount> ticks{};
  Written written;
  const auto mark = [&](std::uint32_t slot, std::uint64_t tick) {
    ticks[slot] = tick;
    written.set(slot);
  };
  mark(6, 1000);  // Cull
  mark(7, 1600);
  mark(12, 5000);  // Scene: the end below the start (a reset counter)
  mark(13, 4000);
  mark(14, 7000);  // Effects: started, but "soft" did not run, so slot 15 stays unwritten
  ticks[15] = 9000;  // a stale tick without its flag
  mark(28, 100);
  mark(29, 300);
  const auto times = stage_times(ticks, written, 2.5f);
  EXPECT_EQ(times[Stage::Cull], Duration{1500});
  EXPECT_EQ(times[Stage::Scene], Duration{0});
  EXPECT_EQ(times[Stage::Effects], Duration{0});
  EXPECT_EQ(times[Stage::MissileMirror], Duration{0});
  ASSERT_TRUE(times.soft);
  EXPECT_EQ(*times.soft, (quality::SoftTimes{Duration{500}, Duration{0}, Duration{0}}));
  EXPECT_FALSE(times.scene_parts);

  const auto without_soft = stage_times(ticks, Written{}.set(6).set(7), 1.0f);
  EXPECT_EQ(without_soft[Stage::Cull], Duration{600});
  EXPECT_FALSE(without_soft.soft) << "no soft slot written";
}

TEST(StageTimes, ThePeriodScalesInDoublePrecision) {
  std::array<std::uint64_t, kSlotCount> ticks{};
  ticks[1] = 3'000'000'000ull;  // 3e9 ticks at 1/3 ns: exactly 1 s in double, not in float
  const auto times = stage_times(ticks, Written{}.set(0).set(1), 1.0f / 3.0f);
  const double expected = 3e9 * static_cast<double>(1.0f / 3.0f);
  EXPECT_EQ(times[Stage::MissileMirror], Duration{static_cast<std::int64_t>(expected)});
}

TEST(StageTimes, AddingKeepsAGroupOnlyWhenBothHaveIt) {
  quality::StageTimes a;
  a.stages[3] = Duration{10};
  a.soft = quality::SoftTimes{Duration{1}, Duration{2}, Duration{3}};
  quality::StageTimes b;
  b.stages[3] = Duration{5};
  b.soft = quality::SoftTimes{Duration{10}, Duration{20}, Duration{30}};
  quality::add(a, b);
  EXPECT_EQ(a.stages[3], Duration{15});
  EXPECT_EQ(*a.soft, (quality::SoftTimes{Duration{11}, Duration{22}, Duration{33}}));
  quality::add(a, quality::StageTimes{});
  EXPECT_FALSE(a.soft);
  EXPECT_EQ(a.stages[3], Duration{15});
}

}  // namespace
}  // namespace vey_render::timing
