#pragma once
// The label font's glyphs as the GPU labels read them: one row per glyph code, in the layout of
// the label pass (`labels::GlyphRow`), from the font baked into the toolkit's atlas.
//
//   const GlyphTable table = glyph_table(pass.fonts());    // after the pass's first frame
//   frame.glyph_rows.assign(table.rows.begin(), table.rows.end());
//
// Codes 0 to 94 are the characters " " to "~" (the character's code minus 32), 95 is "×" and 96
// is "·". Offsets, sizes and advances are in logical pixels from the pen on the baseline; atlas
// rectangles are in texels of the atlas as baked (at the pass's pixels per point). A character
// the font lacks gets a row of zeros.
#include <array>
#include <cstddef>

#include "vey-client/src/play/ui/pass/fonts.hpp"
#include "vey-render/src/face/ui.hpp"

namespace vey_client::play::ui::glyphs {

inline constexpr std::size_t kGlyphCodes = 97;
// The character of each code.
[[nodiscard]] constexpr char32_t character_of(std::size_t code) {
  if (code == 95) return U'\u00D7';
  if (code == 96) return U'\u00B7';
  return static_cast<char32_t>(code + 32);
}

struct GlyphTable {
  float height = 0;    // of a row of text in the label font
  float baseline = 0;  // the baseline's distance below the row's top
  std::array<vey_render::labels::GlyphRow, kGlyphCodes> rows{};
};

// The table of the label font (`pass::kLabelFont`); all zeros before the fonts are first baked.
[[nodiscard]] GlyphTable glyph_table(const pass::FontSet& fonts);

}  // namespace vey_client::play::ui::glyphs
