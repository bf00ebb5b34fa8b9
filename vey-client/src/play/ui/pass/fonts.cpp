#include "vey-client/src/play/ui/pass/fonts.hpp"

#include <algorithm>
#include <cmath>

namespace vey_client::play::ui::pass {

namespace {

// Latin-1, plus the general punctuation ("…", "‹›") of every family's own font.
constexpr ImWchar kFamilyOwnRanges[] = {0x0020, 0x00FF, 0x2010, 0x205E, 0};
// What the fallbacks add: arrows ("⇧", "↑↓←→"), operators, technical signs, shapes, and the
// screens' close and leave cross ("✕").
constexpr ImWchar kFamilyFallbackRanges[] = {0x2190, 0x21FF, 0x2200, 0x22FF, 0x2300, 0x23FF,
                                             0x25A0, 0x25FF, 0x2715, 0x2715, 0};

constexpr std::size_t kSymbolsFont = 0;
constexpr std::size_t kMathsFont = 1;
constexpr std::size_t kFirstFamilyFont = 2;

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
  pixels_per_point_ = pixels_per_point;
  atlas_.Clear();
  fonts_.clear();
  ImFontConfig default_config;
  default_config.SizePixels = 13.0f * pixels_per_point;
  atlas_.AddFontDefault(&default_config);
  const auto files = embedded_fonts();
  for (const FontSize& wanted : wanted_) {
    const float pixels = wanted.size * pixels_per_point;
    ImFont* font =
        add_embedded_font(atlas_, files[kFirstFamilyFont + static_cast<std::size_t>(wanted.family)], pixels, false, kFamilyOwnRanges);
    add_embedded_font(atlas_, files[kSymbolsFont], pixels, true, kFamilyFallbackRanges);
    add_embedded_font(atlas_, files[kMathsFont], pixels, true, kFamilyFallbackRanges);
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
