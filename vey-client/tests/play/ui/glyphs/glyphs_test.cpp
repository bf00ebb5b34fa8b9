// The label font's glyph table, read from a headless UI pass's atlas at one and two pixels per
// point.
#include "vey-client/src/play/ui/glyphs/glyphs.hpp"

#include <gtest/gtest.h>

#include "shader-common/src/overlay.hpp"
#include "vey-client/src/play/ui/pass/ui_pass.hpp"

namespace vey_client::play::ui::glyphs {
namespace {

// The table of a pass that ran one frame at `scale`, and the atlas's size.
struct Baked {
  GlyphTable table;
  int atlas_width = 0;
};
Baked baked_at(float scale) {
  pass::UiPass pass;
  vey_render::ui::UiFrame frame;
  pass.run({.width = 800, .height = 600, .pixels_per_point = scale}, frame, [](pass::UiContext&) {});
  return {glyph_table(pass.fonts()), pass.fonts().atlas().TexWidth};
}

float width(const vey_render::labels::GlyphRow& row) { return row.atlas_rect[2] - row.atlas_rect[0]; }
float height(const vey_render::labels::GlyphRow& row) { return row.atlas_rect[3] - row.atlas_rect[1]; }

TEST(GlyphTable, NinetySevenRowsWithTimesAndMiddleDotLast) {
  const GlyphTable table = baked_at(1.0f).table;
  EXPECT_FLOAT_EQ(table.height, 12.0f) << "Rajdhani 600 at 12";
  EXPECT_GT(table.baseline, 6.0f);
  EXPECT_LT(table.baseline, 12.0f);
  EXPECT_EQ(character_of(0), U' ');
  EXPECT_EQ(character_of(94), U'~');
  EXPECT_EQ(character_of(95), U'×');
  EXPECT_EQ(character_of(96), U'·');
  // The labels' glyph codes name the same characters as the table's rows.
  for (std::size_t code = 0; code < kGlyphCodes; ++code) {
    EXPECT_EQ(vey_shader_common::overlay::labels::code_of(character_of(code)), code) << code;
  }
  for (std::size_t code = 0; code < kGlyphCodes; ++code) EXPECT_GT(table.rows[code].advance, 0.0f) << code;
  for (const std::size_t code : {std::size_t{33}, std::size_t{95}, std::size_t{96}}) {
    const auto& row = table.rows[code];
    EXPECT_GT(row.size[0], 0.0f) << code;
    EXPECT_GT(width(row), 0.0f) << code;
    EXPECT_LT(row.pen_offset[1], 0.0f) << code << ": drawn above the baseline";
  }
  EXPECT_LT(table.rows[96].size[1], table.rows[95].size[1]) << "the dot is smaller than the cross";
  EXPECT_GT(table.rows[95].pen_offset[1], table.rows[33].pen_offset[1]) << "× sits lower than A's top";
}

TEST(GlyphTable, AtTwoPixelsPerPointRectanglesDoubleAndOffsetsStayInPoints) {
  const Baked one = baked_at(1.0f);
  const Baked two = baked_at(2.0f);
  EXPECT_FLOAT_EQ(two.table.height, one.table.height);
  for (const std::size_t code : {std::size_t{33}, std::size_t{65}, std::size_t{95}, std::size_t{96}}) {
    const auto& a = one.table.rows[code];
    const auto& b = two.table.rows[code];
    // The glyph is baked at twice the size: twice the texels, each half a point from the pen.
    EXPECT_NEAR(width(b), 2 * width(a), 2.0f) << code;
    EXPECT_NEAR(height(b), 2 * height(a), 2.0f) << code;
    EXPECT_NEAR(b.pen_offset[0], a.pen_offset[0], 1.0f) << code;
    EXPECT_NEAR(b.pen_offset[1], a.pen_offset[1], 1.0f) << code;
    EXPECT_NEAR(b.size[0], width(b) / 2, 0.01f) << code << ": sizes in points, half the texels";
    EXPECT_NEAR(a.size[0], width(a), 0.01f) << code << ": one texel a point at one pixel per point";
    EXPECT_NEAR(b.advance, a.advance, 0.5f) << code;
  }
}

TEST(GlyphTable, AllZerosBeforeTheFontsAreBaked) {
  pass::UiPass pass;
  const GlyphTable table = glyph_table(pass.fonts());
  EXPECT_EQ(table.height, 0.0f);
  EXPECT_EQ(table.rows[95].advance, 0.0f);
}

}  // namespace
}  // namespace vey_client::play::ui::glyphs
