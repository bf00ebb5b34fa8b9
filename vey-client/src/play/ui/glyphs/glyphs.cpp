/*
 * Turns the baked label font's metrics into one row per glyph code: pixel measures are divided by
 * the pixels per point, and texture coordinates, which are shares of the atlas, are multiplied by
 * its size.
 */
#include "vey-client/src/play/ui/glyphs/glyphs.hpp"

namespace vey_client::play::ui::glyphs {

GlyphTable glyph_table(const pass::FontSet& fonts) {
  GlyphTable table;
  const ImFont* font = fonts.baked(pass::kLabelFont);
  if (font == nullptr) return table;
  // The font is baked at pixels per point times its size: its measures in texels divide by it.
  const float scale = fonts.pixels_per_point();
  const ImFontAtlas& atlas = fonts.atlas();
  const auto texels_x = static_cast<float>(atlas.TexWidth);
  const auto texels_y = static_cast<float>(atlas.TexHeight);
  table.height = font->FontSize / scale;
  table.baseline = font->Ascent / scale;
  for (std::size_t code = 0; code < kGlyphCodes; ++code) {
    const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(character_of(code)));
    if (glyph == nullptr) continue;
    auto& row = table.rows[code];
    row.atlas_rect = {glyph->U0 * texels_x, glyph->V0 * texels_y, glyph->U1 * texels_x, glyph->V1 * texels_y};
    // The glyph's Y0 counts down from the row's top, so the baseline is taken off: a top at 4 with
    // the baseline at 12 gives -8, above the pen.
    row.pen_offset = {glyph->X0 / scale, glyph->Y0 / scale - table.baseline};
    row.size = {(glyph->X1 - glyph->X0) / scale, (glyph->Y1 - glyph->Y0) / scale};
    row.advance = glyph->AdvanceX / scale;
  }
  return table;
}

}  // namespace vey_client::play::ui::glyphs
