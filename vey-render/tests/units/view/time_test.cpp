// The render time from a tick and fraction, and from a tick count.
#include "vey-render/src/view/time.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace vey_render::view {
namespace {

constexpr double kNanSeconds = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfSeconds = std::numeric_limits<double>::infinity();

TEST(RenderTime, FromTicks) {
  const struct {
    double ticks;
    std::optional<RenderTime> want;
  } cases[] = {
      {41.5, RenderTime{41, 0.5f}},
      {41.99999998, RenderTime{42, 0.0f}},  // the fraction would round to 1.0f
      {-0.0, RenderTime{0, 0.0f}},
      {-0.000000001, std::nullopt},
      {-1.0, std::nullopt},
      {kNanSeconds, std::nullopt},
      {-kInfSeconds, std::nullopt},
      {kInfSeconds, std::nullopt},
      {0x1p64, std::nullopt},
      // The last fraction below 1 and the tie above it, which rounds to 1.0f and so starts the next tick.
      {41.0 + (1.0 - 0x1p-24), RenderTime{41, 1.0f - 0x1p-24f}},
      {41.0 + (1.0 - 0x1p-25) - 0x1p-45, RenderTime{41, 1.0f - 0x1p-24f}},
      {41.0 + (1.0 - 0x1p-25), RenderTime{42, 0.0f}},
      // Large counts have no fractional part left; the largest below 2^64 still fits.
      {0x1p53 + 2.0, RenderTime{(std::uint64_t{1} << 53) + 2, 0.0f}},
      {std::nextafter(0x1p64, 0.0), RenderTime{18446744073709549568u, 0.0f}},
  };
  for (const auto& c : cases) {
    const auto got = RenderTime::from_ticks(c.ticks);
    EXPECT_EQ(got, c.want) << "ticks " << c.ticks;
    if (got) {
      EXPECT_FALSE(std::signbit(got->fraction)) << "ticks " << c.ticks;
    }
  }
}

// Every count in range gives a fraction in [0, 1) and a time within half a float step of the count.
TEST(RenderTime, FromTicksKeepsTheFractionBelowOne) {
  std::mt19937_64 random(9);
  std::uniform_real_distribution<double> part(0.0, 1.0);
  std::uniform_int_distribution<std::uint64_t> whole(0, 1u << 30);
  for (int i = 0; i < 100000; ++i) {
    // Half the counts crowd the top of the tick, where the rounding to float matters.
    const double p = i % 2 == 0 ? part(random) : 1.0 - std::ldexp(part(random), -22);
    const double ticks = static_cast<double>(whole(random)) + p;
    const auto time = RenderTime::from_ticks(ticks);
    ASSERT_TRUE(time.has_value()) << ticks;
    ASSERT_TRUE(time->fraction >= 0.0f && time->fraction < 1.0f) << ticks;
    EXPECT_NEAR(static_cast<double>(time->tick) + time->fraction, ticks, 0x1p-24) << ticks;
  }
}

TEST(RenderTime, MakeTakesOnlyFractionsInTheTick) {
  EXPECT_EQ(RenderTime::make(7, 0.0f), (RenderTime{7, 0.0f}));
  EXPECT_EQ(RenderTime::make(7, 1.0f - 0x1p-24f), (RenderTime{7, 1.0f - 0x1p-24f}));
  EXPECT_TRUE(RenderTime::make(7, -0.0f).has_value());
  EXPECT_FALSE(RenderTime::make(7, 1.0f).has_value());
  EXPECT_FALSE(RenderTime::make(7, -0.25f).has_value());
  EXPECT_FALSE(RenderTime::make(7, std::numeric_limits<float>::quiet_NaN()).has_value());
  EXPECT_FALSE(RenderTime::make(7, std::numeric_limits<float>::infinity()).has_value());
}

}  // namespace
}  // namespace vey_render::view
