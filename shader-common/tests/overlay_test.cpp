/*
 * Checks the overlay, smoke, beam and ribbon helpers on the CPU against results small enough to
 * work out by hand. Each test builds its own inputs, calls the functions under test and compares
 * what they return, so no state passes from one test to another and their order does not matter.
 * Nearly all comparisons are exact, so a changed layout, rounding rule or default shows up as a
 * failure.
 */
#include "shader-common/src/overlay.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace vey_shader_common {
namespace {

// Depth is the near distance over the distance ahead: 0.5 / 0.5 = 1 on the near plane and 0.5 / 10
// = 0.05 at 10. The rectangle's offset is added to the pixel, so its centre is (10 + 960, 20 +
// 540).
TEST(OverlayProject, NearPlaneCentreAndBehindTheCamera) {
  const View v = View::make({}, vec4(0, 0, 0, 1), 0, 0, 1.5707964f, 1920.0f, 1080.0f, 0.5f);
  const vec4 rect(10, 20, 1920, 1080);
  const auto centre = overlay::draw::project(v, rect, vec3(0, 0, -0.5f));
  ASSERT_TRUE(centre);
  EXPECT_EQ(centre->pixel, vec2(970, 560));
  EXPECT_EQ(centre->depth, 1.0f);
  EXPECT_EQ(overlay::clip(v, vec3(0, 0, -0.5f)), vec4(0, 0, 0.5f, 0.5f));
  EXPECT_FALSE(overlay::draw::project(v, rect, vec3(0, 0, 3)));
  // Closer than the near plane counts as not visible, just like a point behind the camera.
  EXPECT_FALSE(overlay::draw::project(v, rect, vec3(0, 0, -0.49f)));
  // Up and to the right of centre on a 90° view: x = z, y = z/2 lands at (1, 0.5 × aspect) in NDC.
  const auto corner = overlay::draw::project(v, rect, vec3(10 * 1.7777778f, 0, -10));
  // The 90° angle spans the height, so at distance 10 the half width is 10 × 16/9 = 17.78 and the
  // point meets the right edge.
  EXPECT_NEAR(corner->pixel.x, 10 + 1920, 1e-3f);
  EXPECT_NEAR(corner->depth, 0.05f, 1e-7f);
}

// ASCII codes are the character minus 32: '0' is 48 − 32 = 16 and '~' is 126 − 32 = 94.
TEST(GlyphCodes, PrintableAsciiFromZeroThenTheCountSignAndTheMiddleDot) {
  struct Case {
    char32_t c;
    std::optional<uint> code;
  };
  const Case cases[]{
      {U' ', 0u},        {U'0', 16u},       {U'9', 25u},       {U'A', 33u},     {U'~', 94u},
      {U'\u00D7', 95u}, {U'\u00B7', 96u}, {U'\x1F', std::nullopt},        {U'\x7F', std::nullopt},
      {U'\u00E9', std::nullopt},           {U'\u2715', std::nullopt},      {U'\n', std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(overlay::labels::code_of(c.c), c.code) << std::uint32_t(c.c);
}

TEST(OverlayItemLock, MakingDrawsProgressAndAMadeLockAWholeRing) {
  const Anchor anchor{{1, -2, 3}, {4, 5, 6, 7, 8}};
  const OverlayStyle style{11u, 0.5f, 12u, 13u};
  const OverlayItem making = OverlayItem::lock(anchor, true, style, 0.3f);
  EXPECT_EQ(making.item_kind, 9u);
  EXPECT_EQ(making.progress, 0.3f);
  EXPECT_EQ(making.item_flags, 0u);
  EXPECT_EQ(making.anchor.words[4], 8u);
  EXPECT_EQ(making.style.word_3, 13u);
  EXPECT_EQ(making.second_anchor.signed_words[0], 0);
  // Once made, the lock ignores the progress passed in: 0.3 becomes 1.
  const OverlayItem made = OverlayItem::lock(anchor, false, style, 0.3f);
  EXPECT_EQ(made.progress, 1.0f);
  EXPECT_EQ(made.item_flags, 8u);
}

TEST(LabelParamsLayout, SectionsOfTheLabelBuffer) {
  const auto [p, r] = LabelParams::layout(5, vec4(10, 20, 1920, 1080), 7, 11, 13);
  // The figures fit bins of 32 pixels with a spare one on each side: 1920 / 32 + 2 = 62, 1080 / 32
  // rounded up + 2 = 36, and an origin of 10 − 32 = −22.
  EXPECT_EQ(p.bins_x, 62u);
  EXPECT_EQ(p.bins_y, 36u);
  EXPECT_EQ(r, 6866u);
  EXPECT_EQ(p.sections[9], 6868u);
  EXPECT_EQ(p.sections[10], 8032u);
  EXPECT_EQ(p.sections[11], 8046u);
  EXPECT_EQ(p.sections[12], 8057u);
  EXPECT_EQ(p.sections[23], r);
  EXPECT_EQ(p.sections[24], 4u * 13u + 8057u + 128u);
  EXPECT_EQ(p.sections[26], 0xFFFFFFFFu);
  EXPECT_EQ(p.bin_origin[0], -22.0f);
  EXPECT_EQ(p.bin_origin[1], -12.0f);
  EXPECT_EQ(p.values[5], 1.0f);
  EXPECT_EQ(p.scale[1], 1.0f);
}

TEST(QuadIndices, TwoTrianglesSharingTheDiagonal) {
  EXPECT_TRUE(quad_indices(0).empty());
  EXPECT_THAT(quad_indices(2), ::testing::ElementsAre(0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7));
}

// Halves round up and stay at least 1. The dispatches fit 64 lanes to a group and 1024 groups to a
// row: 65537 lanes need 1025 groups, hence a second row.
TEST(SmokeSizes, HalvesAndDispatches) {
  using smoke::half::half_size;
  using smoke::expand::lane_dispatch;
  EXPECT_EQ(half_size(0, 1), std::pair(1u, 1u));
  EXPECT_EQ(half_size(5, 4), std::pair(3u, 2u));
  EXPECT_EQ(lane_dispatch(0), std::pair(0u, 0u));
  EXPECT_EQ(lane_dispatch(65536), std::pair(1024u, 1u));
  EXPECT_EQ(lane_dispatch(65537), std::pair(1024u, 2u));
  EXPECT_EQ(lane_dispatch(1), std::pair(1u, 1u));
}

TEST(FrameTable, CellsThenEntriesUpToTheirCount) {
  std::array<vec3, 16> cells{};
  for (int i = 0; i < 16; ++i) cells[i] = vec3(float(i), 0.5f, -1);
  std::array<std::array<uint, 2>, 8> entries{};
  for (uint j = 0; j < 8; ++j) entries[j] = {j + 1, 100 + j};
  const auto none = smoke::sprite::flipbook::frame_table(cells, entries, 0, 2.5f);
  EXPECT_EQ(none[3], vec4(3, 0.5f, -1, 2.5f));
  for (int j = 16; j < 24; ++j) EXPECT_EQ(none[j], vec4(0)) << j;
  const auto two = smoke::sprite::flipbook::frame_table(cells, entries, 2, 2.5f);
  EXPECT_EQ(two[17], vec4(2, 101, 0, 0));
  // Entry 2 was filled in above, but a count of 2 ends the table at index 17.
  EXPECT_EQ(two[18], vec4(0));
}

// 869431164: the first output of the pcg3d hash applied twice, recomputed by hand in Python with
// 32-bit wrapping ((7, 5, 100), then (that, 2, 0)).
TEST(BeamSeed, HashesTheKeyWordsTheLowIndexBitsAndTheValue) {
  // The key splits into low word 7 and high word 5.
  EXPECT_EQ(effects::beam::beam_seed(7ull + (5ull << 32), 100, 2), 869431164u);
  // Only the low 16 bits of the index count.
  EXPECT_EQ(beam_seed_words(7, 5, 100 + 0x10000u, 2), 869431164u);
}

// A bytewise comparison would fail here: 0 and −0 differ in bits yet are equal, and a NaN differs
// from itself.
TEST(RibbonLookEquality, FloatsAsNumbersWordsAsBits) {
  RibbonLook a{{1, 2, 3, 4, 5, 6, 7, 8, 0.0f}, {1, 2, 3}};
  RibbonLook b = a;
  EXPECT_EQ(a, b);
  b.values[8] = -0.0f;
  EXPECT_EQ(a, b);
  b.words[2] = 4;
  EXPECT_NE(a, b);
  b = a;
  b.values[0] = std::nanf("");
  EXPECT_NE(b, b);
}

}  // namespace
}  // namespace vey_shader_common
