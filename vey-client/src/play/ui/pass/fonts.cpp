#include "vey-client/src/play/ui/pass/fonts.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace vey_client::play::ui::pass {

namespace {

// The scripts a player's name may be written in, as far as the carried fonts cover them: Latin
// with its extensions, Greek and Cyrillic, Devanagari (Rajdhani's own), and the punctuation ("…",
// "‹›"), currency and ™ signs. Rajdhani brings Latin and Devanagari, IBM Plex Mono Cyrillic and
// the rest of Latin, the maths font Greek.
// FIXME: Devanagari is drawn glyph by glyph, unshaped (the toolkit has no shaping): vowel signs
// and conjuncts come out in the wrong order or apart.
constexpr ImWchar kScriptRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x0900, 0x097F,
                                     0x1E00, 0x1EFF, 0x2010, 0x205E, 0x20A0, 0x20CF, 0x2122, 0x2122, 0};
// The signs the UI writes, from the symbol and maths fonts: arrows ("⇧", "↑↓←→", "⇡", "⇥"),
// "−", "⋯", "⌖", shapes ("■", "◆", "◎", "◐"), "⚠", "⛓", the close and leave cross ("✕"), "✶",
// "➝", "➤", "⟳", and the replacement mark. Only these, not the whole blocks: every size the UI
// asks for bakes every glyph of its family, up to 56 points, into the one atlas that the GPU
// labels sample too.
// FIXME: so a sign that a player types into a name and the UI never writes ("★", "♠") shows the
// replacement mark, though the symbol font holds it; drawing those would take glyphs baked on
// demand, which this toolkit's atlas does not do.
constexpr ImWchar kSignRanges[] = {0x2190, 0x21FF, 0x2212, 0x2212, 0x22EF, 0x22EF, 0x2316, 0x2316,
                                   kReplacementMark, kReplacementMark, 0x25A0, 0x25FF, 0x26A0, 0x26A0,
                                   0x26D3, 0x26D3, 0x2715, 0x2715, 0x2736, 0x2736, 0x279D, 0x279D,
                                   0x27A4, 0x27A4, 0x27F3, 0x27F3, 0};
// Two zero-ended range lists as one.
template <std::size_t A, std::size_t B>
constexpr std::array<ImWchar, A + B - 1> joined(const ImWchar (&a)[A], const ImWchar (&b)[B]) {
  std::array<ImWchar, A + B - 1> out{};
  std::copy_n(a, A - 1, out.begin());
  std::copy_n(b, B, out.begin() + (A - 1));
  return out;
}
// The maths font, last, adds Greek (and what else of the scripts the families lack) and the signs
// the symbol font lacks.
constexpr auto kMathsRanges = joined(kScriptRanges, kSignRanges);
constexpr ImWchar kReplacementOnly[] = {kReplacementMark, kReplacementMark, 0};

constexpr std::size_t kSymbolsFont = 0;
constexpr std::size_t kMathsFont = 1;
constexpr std::size_t kFirstFamilyFont = 2;

// The IBM Plex Mono whose weight is nearest the family's, for the scripts Rajdhani lacks.
Family script_fallback(Family family) {
  return family == Family::Rajdhani500 || family == Family::PlexMono400 ? Family::PlexMono400 : Family::PlexMono500;
}

ImFont* add_embedded_font(ImFontAtlas& atlas, const EmbeddedFont& font, float pixels, bool merge, const ImWchar* ranges) {
  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;  // the bytes are the executable's
  // One texel per pixel: the font is already baked at the screen's scale, and the GPU labels read
  // glyph rectangles whose texels are the glyph's pixels.
  config.OversampleH = 1;
  config.OversampleV = 1;
  config.MergeMode = merge;
  const auto name_length = std::min(font.name.size(), sizeof config.Name - 1);
  std::copy_n(font.name.data(), name_length, config.Name);
  config.Name[name_length] = '\0';
  // The toolkit's parameter is not const, but with the atlas not owning the bytes it only reads them.
  return atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(font.data.data()), static_cast<int>(font.data.size()),
                                    pixels, &config, ranges);
}

}  // namespace

FontSet::FontSet(ImFontAtlas& atlas) : atlas_(atlas) { wanted_.push_back(kLabelFont); }

bool FontSet::build_due(float pixels_per_point) const {
  return pixels_per_point != pixels_per_point_ || wanted_.size() != fonts_.size();
}

void FontSet::build(float pixels_per_point) {
  ++builds_;
  pixels_per_point_ = pixels_per_point;
  atlas_.Clear();
  fonts_.clear();
  ImFontConfig default_config;
  default_config.SizePixels = 13.0f * pixels_per_point;
  ImFont* default_font = atlas_.AddFontDefault(&default_config);
  const auto files = embedded_fonts();
  // The default font stands in for a size not yet baked: it shows the same mark for what it lacks.
  add_embedded_font(atlas_, files[kMathsFont], default_config.SizePixels, true, kReplacementOnly);
  default_font->FallbackChar = kReplacementMark;
  for (const FontSize& wanted : wanted_) {
    const float pixels = wanted.size * pixels_per_point;
    const auto file = [&](Family family) { return files[kFirstFamilyFont + static_cast<std::size_t>(family)]; };
    ImFont* font = add_embedded_font(atlas_, file(wanted.family), pixels, false, kScriptRanges);
    // A merged font adds only the characters that those before it lack.
    if (script_fallback(wanted.family) != wanted.family) {
      add_embedded_font(atlas_, file(script_fallback(wanted.family)), pixels, true, kScriptRanges);
    }
    add_embedded_font(atlas_, files[kSymbolsFont], pixels, true, kSignRanges);
    add_embedded_font(atlas_, files[kMathsFont], pixels, true, kMathsRanges.data());
    // Looked up when the atlas is built, in place of the toolkit's own choice ("?").
    font->FallbackChar = kReplacementMark;
    fonts_.emplace_back(wanted, font);
  }
  atlas_.Build();
  // The toolkit's own widgets lay out in logical pixels with the default font.
  ImGui::GetIO().FontGlobalScale = 1.0f / pixels_per_point;
}

ImFont* FontSet::baked(FontSize wanted) const {
  for (const auto& [size, font] : fonts_) {
    if (size == wanted) return font;
  }
  return nullptr;
}

ImFont* FontSet::font(Family family, float size) {
  if (ImFont* font = baked({family, size})) return font;
  if (std::ranges::find(wanted_, FontSize{family, size}) == wanted_.end()) wanted_.push_back({family, size});
  ImFont* nearest = nullptr;
  float distance = INFINITY;
  for (const auto& [baked_size, font] : fonts_) {
    if (baked_size.family == family && std::abs(baked_size.size - size) < distance) {
      distance = std::abs(baked_size.size - size);
      nearest = font;
    }
  }
  return nearest != nullptr ? nearest : atlas_.Fonts[0];
}

}  // namespace vey_client::play::ui::pass
