#pragma once
// Nothing outside src/play/ui/pass includes this.
// The texts the facade laid out, kept from frame to frame. Most of a frame's texts are the last
// frame's again (the same runs, styles and wrap), and one found here is painted from its kept
// glyphs instead of being laid out glyph by glyph. The glyphs point into the baked fonts, so the
// whole store is dropped once the fonts are baked again.
//
//   LaidTexts texts;
//   texts.new_frame(fonts.builds());
//   LaidTexts::Text& t = texts.find(runs, wrap);            // `t.laid` false: fill it
//   if (!t.laid) { t.galley = lay(runs, wrap, t.glyphs); t.laid = true; }
//
// A fixed number of places, each keeping its room when it takes another text, so that a steady
// frame takes no heap; a text evicts the one its places held longest unused. A text is hashed and
// compared from its runs where they lie: its key is written out only when a place takes it. A
// frame that asks for the last frame's texts in the last frame's order finds each by its rank.
// Main thread only.
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vey-client/src/play/ui/pass/context.hpp"

namespace vey_client::play::ui::pass {

// One glyph as laid out, ready to paint: its quad and colour, and its place from the galley's
// corner (only glyphs that draw something are kept).
struct LaidGlyph {
  float x;        // the pen's place
  float row_top;  // its row's top
  float size;     // the run's font size, which its row's height covers
  ImVec2 quad_min;  // the glyph's corners from the pen's place floored to whole points, at `size`
  ImVec2 quad_max;
  ImVec2 uv_min;  // in the font atlas
  ImVec2 uv_max;
  std::uint32_t colour;
};

class LaidTexts {
 public:
  struct Text {
    bool laid = false;  // false: a new text, whose galley and glyphs the caller lays out
    Galley galley;
    std::vector<LaidGlyph> glyphs;
    GlyphRows rows;  // of `glyphs`
  };

  // A frame begins over the fonts as of their `builds`-th baking.
  void new_frame(std::uint64_t builds);
  // The text of these runs and wrap: the one kept, else a place emptied for it.
  [[nodiscard]] Text& find(std::span<const TextRun> runs, std::optional<float> wrap);

 private:
  struct Place {
    std::string key;         // the runs and wrap, as `write_key` writes them
    std::uint64_t used = 0;  // the frame it was last found in; 0: empty
    Text text;
  };
  static constexpr std::uint64_t kEmpty = 0;  // the hash of an empty place (no text hashes to it)
  static constexpr std::size_t kPlaces = 2048;  // a power of two
  static constexpr std::size_t kProbes = 8;     // places a text may take, from its hash on

  std::vector<Place> places_;
  std::vector<std::uint64_t> hashes_;  // each place's text's hash, apart so that probing reads few lines
  std::vector<std::uint32_t> order_;       // the places this frame's finds gave, in order
  std::vector<std::uint32_t> last_order_;  // the last frame's
  std::uint64_t frame_ = 1;
  std::uint64_t builds_ = 0;
};

}  // namespace vey_client::play::ui::pass
