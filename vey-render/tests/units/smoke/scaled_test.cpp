// The smoke block as the held missiles and the detail level scale it. The expected figures were
// worked out in double precision from the defining formulas (ln 40, ln 10, ln 50 ramps), apart
// from the code.
#include "vey-render/src/smoke/scaled.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "vey-render/src/quality/tuning.hpp"

namespace vey_render::smoke {
namespace {

struct Case {
  std::uint32_t held;
  std::uint8_t level;
  float spacing, limit;
  std::uint32_t others;  // word 28
  float per_pixel;       // word 29
};

TEST(SmokeScaled, FollowsTheHeldMissilesAndTheDetailLevel) {
  const auto block = quality::Tuning::defaults().trail;
  const Case cases[] = {
      {50, 0, 10.0f, 2.0f, 14, 32.0f},      {50, 1, 10.0f, 2.0f, 14, 32.0f},      {50, 2, 10.0f, 2.0f, 14, 32.0f},
      {2000, 0, 28.0f, 8.0f, 6, 48.0f},     {2000, 1, 20.0f, 4.0f, 6, 48.0f},     {2000, 2, 14.0f, 2.0f, 6, 48.0f},
      {20000, 0, 56.0f, 0.0f, 2, 114.8349f}, {20000, 1, 40.0f, 0.0f, 2, 114.8349f}, {20000, 2, 28.0f, 0.0f, 2, 114.8349f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.held << " missiles, level " << int(c.level));
    const Scaled s = scaled(block, c.held, detail_pair(quality::Level{c.level}));
    EXPECT_NEAR(s.spacing, c.spacing, 1e-4f);
    EXPECT_NEAR(s.limit, c.limit, 1e-5f);
    EXPECT_EQ(s.block[28], c.others);
    EXPECT_NEAR(std::bit_cast<float>(s.block[29]), c.per_pixel, 1e-3f);
    for (std::size_t w = 0; w < 32; ++w) {
      if (w != 28 && w != 29) {
        EXPECT_EQ(s.block[w], block[w]) << "word " << w;
      }
    }
  }
}

TEST(SmokeScaled, MidwayAndEdgeInputs) {
  auto block = quality::Tuning::defaults().trail;
  // No missile counts as one, below the first ramp: the same as 50.
  const Scaled none = scaled(block, 0, detail_pair(quality::Level{1}));
  const Scaled fifty = scaled(block, 50, detail_pair(quality::Level{1}));
  EXPECT_EQ(none.spacing, fifty.spacing);
  EXPECT_EQ(none.block, fifty.block);
  // Levels above 2 read as 2.
  EXPECT_EQ(scaled(block, 500, detail_pair(quality::Level{7})).spacing,
            scaled(block, 500, detail_pair(quality::Level{2})).spacing);
  // 500 missiles: c = ln 10 / ln 40; seats round(14 − 8c) = 9 (half away from zero elsewhere).
  EXPECT_EQ(scaled(block, 500, detail_pair(quality::Level{0})).block[28], 9u);
  // Word 28 at 0 stays 0; word 27 above 16 starts the seats from 0.
  block[28] = 0;
  EXPECT_EQ(scaled(block, 20000, detail_pair(quality::Level{0})).block[28], 0u);
  block[28] = 6;
  block[27] = 20;
  EXPECT_EQ(scaled(block, 50, detail_pair(quality::Level{0})).block[28], 6u);
}

}  // namespace
}  // namespace vey_render::smoke
