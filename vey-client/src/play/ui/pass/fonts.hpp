#pragma once
// The UI's fonts: seven font files carried in the executable, and the toolkit's atlas baked from
// them. A family is its own font with the symbol and maths fonts merged behind it for the
// characters it lacks (arrows, "⇧", operators); the toolkit's default font stays for its own
// widgets. The atlas holds one toolkit font per (family, size) the UI has asked for, baked at
// size × pixels per point so that text is sharp on the screen while the layout stays in logical
// pixels.
//
//   FontSet fonts;
//   if (fonts.build_due(scale)) fonts.build(scale);   // between frames: then hand the atlas out
//   ImFont* f = fonts.font(Family::Rajdhani700, 11);   // baked at 11 × scale
//
// A size not yet baked gives the nearest font of its family (else the default font), scaled, and
// is baked at the next build. A family draws the scripts of players' names that the carried fonts
// hold (Latin, Greek, Cyrillic, Devanagari) and the signs the UI writes; any other character (a
// CJK one, a sign the UI never writes, one above U+FFFF, which the toolkit's 16-bit characters
// cannot hold) shows the replacement mark "⍰" in every font. Main thread only.
#include <imgui.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "vey-client/src/play/ui/pass/context.hpp"
#include "vey-client/src/play/ui/pass/embedded_fonts.hpp"

namespace vey_client::play::ui::pass {

// A family at a size in logical pixels.
struct FontSize {
  Family family;
  float size;
  friend bool operator==(const FontSize&, const FontSize&) = default;
};
// What a character no baked font holds is drawn as: a boxed question mark from the maths font,
// never taken for the text's own "?".
inline constexpr ImWchar kReplacementMark = 0x2370;
// The GPU labels' font, baked from the first frame on.
inline constexpr FontSize kLabelFont{Family::Rajdhani600, 12.0f};

class FontSet {
 public:
  explicit FontSet(ImFontAtlas& atlas);

  // Whether the atlas must be baked again before the next frame: a new scale, or a size asked for
  // that it lacks.
  [[nodiscard]] bool build_due(float pixels_per_point) const;
  // Bakes the atlas: the default font and every size asked for, at `pixels_per_point`.
  void build(float pixels_per_point);

  // The font to draw `family` at `size` logical pixels with (scaled from its baked size): the one
  // baked at that size, else the nearest of the family, else the default font; a size not baked
  // is asked for, and the next build bakes it.
  [[nodiscard]] ImFont* font(Family family, float size);
  [[nodiscard]] ImFont* baked(FontSize wanted) const;  // none before it is baked
  [[nodiscard]] float pixels_per_point() const { return pixels_per_point_; }
  [[nodiscard]] const ImFontAtlas& atlas() const { return atlas_; }
  // How many times the atlas was baked: the fonts and glyphs handed out before the last baking are
  // gone.
  [[nodiscard]] std::uint64_t builds() const { return builds_; }

 private:
  ImFontAtlas& atlas_;
  std::vector<FontSize> wanted_;
  std::vector<std::pair<FontSize, ImFont*>> fonts_;  // baked, as of the last build
  float pixels_per_point_ = 0.0f;                    // of the last build; 0 before the first
  std::uint64_t builds_ = 0;
};

}  // namespace vey_client::play::ui::pass
