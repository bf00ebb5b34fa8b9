// The governor's windows and cost ladders.
#include "vey-client/src/play/governor/history.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "vey-client/src/play/governor/ladder.hpp"

namespace vey_client::play::governor {
namespace {

using namespace std::chrono_literals;
using vey_render::quality::Knob;
using vey_render::quality::Level;
using vey_render::quality::Quality;

// Pins the two parts the governor decides with. A window keeps timed samples both by arrival and
// by value, so it can answer for the median or a high percentile while old samples expire. A
// ladder holds one rung per possible cap, picks which to take next when quality must fall and
// which to release when it may rise, and leaves marking the rung as taken to its caller. Costs are
// compared per unit of worth, and a time cost is first multiplied by its unit count.
TEST(GovernorWindow, MedianAndHighAreTheUpperMiddleAndTheNinetiethPosition) {
  const struct {
    std::vector<double> values;
    double median;
    double high;
  } cases[] = {
      {{7.0}, 7.0, 7.0},
      {{2.0, 1.0}, 2.0, 2.0},                        // positions 1 and (1 × 90 + 50) / 100 = 1
      {{5.0, 1.0, 4.0, 2.0, 3.0}, 3.0, 5.0},         // positions 2 and 410 / 100 = 4
      {{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 6.0, 9.0},   // positions 5 and 860 / 100 = 8
  };
  for (const auto& c : cases) {
    history::Window w;
    for (const double v : c.values) w.push(0ns, v);
    EXPECT_EQ(w.median(), c.median);
    EXPECT_EQ(w.high(90), c.high);
  }
  EXPECT_FALSE(history::Window().median());
}

TEST(GovernorWindow, ValuesSortInTheTotalOrderOfFloats) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  history::Window w;
  // Plain `<` gives NaN no place and calls the two zeros equal, so the sort needs a total order:
  // -NaN, -infinity, -1, -0.0, 0.0, 1, NaN. The checks below read the sign bit because `==` can't
  // tell these apart either.
  for (const double v : {nan, 0.0, -0.0, 1.0, -1.0, -nan, -std::numeric_limits<double>::infinity()}) w.push(0ns, v);
  const auto& s = w.sorted();
  ASSERT_EQ(s.size(), 7u);
  EXPECT_TRUE(std::isnan(s[0]) && std::signbit(s[0]));
  EXPECT_EQ(s[1], -std::numeric_limits<double>::infinity());
  EXPECT_EQ(s[2], -1.0);
  EXPECT_TRUE(s[3] == 0.0 && std::signbit(s[3]));
  EXPECT_TRUE(s[4] == 0.0 && !std::signbit(s[4]));
  EXPECT_EQ(s[5], 1.0);
  EXPECT_TRUE(std::isnan(s[6]) && !std::signbit(s[6]));

  // Expiring takes out the very sample that leaves: -0.0 arrived third.
  history::Window zeros;
  zeros.push(1ms, 0.0);
  zeros.push(2ms, 0.0);
  zeros.push(3ms, -0.0);
  zeros.push(9ms, 5.0);
  zeros.expire(10ms, 8ms);  // drops what arrived before 2 ms
  ASSERT_EQ(zeros.sorted().size(), 3u);
  // Matching the leaving 0.0 by `==` could take out the -0.0, which sorts first; then no sign bit
  // would be left here.
  EXPECT_TRUE(std::signbit(zeros.sorted()[0]));
}

TEST(GovernorWindow, FillsFromItsFirstSampleSkipsAndExpires) {
  history::Window w;
  w.restart(100ms, 2);
  w.push(110ms, 1.0);
  w.push(120ms, 1.0);
  EXPECT_TRUE(w.empty()) << "two samples skipped";
  w.push(130ms, 3.0);
  EXPECT_EQ(w.since(), 130ms) << "the first sample held moves the start";
  // Fullness counts from 130 ms, not from the restart at 100 ms: 1129 - 130 = 999 ms is one short,
  // 1130 - 130 is exactly 1000.
  EXPECT_FALSE(w.full(1129ms, 1000ms));
  EXPECT_TRUE(w.full(1130ms, 1000ms));
  w.push(500ms, 4.0);
  w.expire(999ms, 1000ms);
  EXPECT_EQ(w.size(), 2u) << "nothing expires before a whole window of clock";
  // The cutoff is now 1131 - 1000 = 131 ms, so the sample of 130 ms goes and that of 500 ms stays.
  w.expire(1131ms, 1000ms);
  EXPECT_EQ(w.size(), 1u);
  EXPECT_EQ(w.median(), 4.0);
  EXPECT_EQ(w.since(), 130ms) << "expiry leaves the start where it was";
}

ladder::Rung row(Knob knob, std::uint8_t level, double bytes, float worth = 1.0f) {
  return {vey_render::quality::Bytes{static_cast<std::uint64_t>(bytes)}, worth, knob, Level{level}, false};
}

TEST(GovernorLadder, DownTakesEachKnobsNextCapByRatioAndUpReleasesTheLastOne) {
  table::CostTable table;
  using Row = table::CostRow<vey_render::quality::Bytes>;
  table.memory = {
      Row{{300}, 1.0f, Knob::Residency, Level{2}},  // 0
      Row{{900}, 1.0f, Knob::Residency, Level{1}},  // 1: lower, so only after rung 0
      Row{{400}, 2.0f, Knob::Ribbons, Level{1}},    // 2: ratio 200
      Row{{300}, 1.0f, Knob::SmokeDetail, Level{2}},  // at the start's level: no rung
  };
  ladder::Ladder ladder(table.memory, Quality::highest());
  ASSERT_EQ(ladder.rungs.size(), 3u);
  const table::Units units{};

  // Candidates: Residency 2 (300) and Ribbons 1 (200): the larger ratio.
  auto chosen = ladder.down(units);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->index, 0u);
  // `down` only chooses, so the test marks the rung itself; unmarked, the same rung would be
  // chosen again.
  ladder.rungs[0].taken = true;
  chosen = ladder.down(units);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->index, 1u) << "Residency's next cap, 900";
  ladder.rungs[1].taken = true;
  ladder.rungs[2].taken = true;
  EXPECT_FALSE(ladder.down(units));

  // Taken: Residency's last cap is level 1 (900), Ribbons 1 (200): the smaller ratio goes first.
  chosen = ladder.up(units);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->index, 2u);
  ladder.rungs[2].taken = false;
  // Rung 0 has the smaller ratio, 300 against 900, but isn't a candidate: releasing it would
  // change nothing while the lower cap of rung 1 still holds.
  chosen = ladder.up(units);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->index, 1u) << "Residency's lowest cap before its higher one";

  // An index past the end is ignored.
  ladder.remove(7);
  EXPECT_EQ(ladder.rungs.size(), 3u);
  ladder.remove(0);
  EXPECT_EQ(ladder.rungs.size(), 2u);
}

TEST(GovernorLadder, EqualRatiosPickTheLaterRungDownAndTheEarlierUp) {
  ladder::Ladder ladder;
  // Both ratios are 100: 100 / 1 and 200 / 2.
  ladder.rungs = {row(Knob::Ribbons, 1, 100), row(Knob::LightCount, 1, 200, 2.0f)};
  EXPECT_EQ(ladder.down({})->index, 1u);
  ladder.rungs[0].taken = ladder.rungs[1].taken = true;
  EXPECT_EQ(ladder.up({})->index, 0u);
}

TEST(GovernorLadder, ATimeCostGrowsWithItsUnitCountThePixelsInMillions) {
  const ladder::Rung pixels{table::PerUnit{std::chrono::duration<double>(0.002), 0}, 1.0f, Knob::Anisotropy, Level{1}};
  const ladder::Rung second{table::PerUnit{std::chrono::duration<double>(0.5), 1}, 1.0f, Knob::Anisotropy, Level{1}};
  // Index 0 is the pixel count, taken in millions: 2 × 0.002 = 0.004. Index 1 is used as it
  // stands: 3 × 0.5 = 1.5.
  const table::Units units{2'000'000, 3, 0, 0, 0, 0};
  EXPECT_DOUBLE_EQ(pixels.cost_of(units), 0.004);
  EXPECT_DOUBLE_EQ(second.cost_of(units), 1.5);
}

}  // namespace
}  // namespace vey_client::play::governor
