#include "vey-client/src/play/ui/pass/fonts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <system_error>

#include "vey-common/src/thread/identity.hpp"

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

// The carried bytes are lent to the atlas as its own, so that it reads them in place: an atlas that
// does not own its fonts' bytes copies them at each add, 1.5 MB a size (the symbol and maths fonts
// are merged behind every one), which was half of a bake's time. They are taken back before the
// atlas is cleared or deleted (`disown`), so it never frees them.
ImFont* add_embedded_font(ImFontAtlas& atlas, const EmbeddedFont& font, float pixels, bool merge, const ImWchar* ranges) {
  ImFontConfig config;
  config.FontDataOwnedByAtlas = true;
  // One texel per pixel: the font is already baked at the screen's scale, and the GPU labels read
  // glyph rectangles whose texels are the glyph's pixels.
  config.OversampleH = 1;
  config.OversampleV = 1;
  config.MergeMode = merge;
  const auto name_length = std::min(font.name.size(), sizeof config.Name - 1);
  std::copy_n(font.name.data(), name_length, config.Name);
  config.Name[name_length] = '\0';
  // The toolkit's parameter is not const; it only reads the bytes.
  return atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(font.data.data()), static_cast<int>(font.data.size()),
                                    pixels, &config, ranges);
}

// Takes back the carried bytes lent to `atlas`; the default font's own bytes stay the atlas's.
void disown(ImFontAtlas& atlas) {
  const auto files = embedded_fonts();
  for (ImFontConfig& config : atlas.ConfigData) {
    const auto* bytes = static_cast<const unsigned char*>(config.FontData);
    const bool carried = std::ranges::any_of(files, [&](const EmbeddedFont& file) {
      return bytes >= file.data.data() && bytes < file.data.data() + file.data.size();
    });
    if (carried) config.FontDataOwnedByAtlas = false;
  }
}

}  // namespace

void AtlasDelete::operator()(ImFontAtlas* atlas) const {
  disown(*atlas);
  atlas->Locked = false;  // as the toolkit deletes its own: an atlas out of service may be locked
  delete atlas;
}

Baked bake(const std::vector<FontSize>& sizes, float pixels_per_point) {
  Baked baked{.atlas = Atlas(new ImFontAtlas), .pixels_per_point = pixels_per_point};
  ImFontAtlas& atlas = *baked.atlas;
  ImFontConfig default_config;
  default_config.SizePixels = 13.0f * pixels_per_point;
  ImFont* default_font = atlas.AddFontDefault(&default_config);
  const auto files = embedded_fonts();
  // The default font stands in for a size not yet baked: it shows the same mark for what it lacks.
  add_embedded_font(atlas, files[kMathsFont], default_config.SizePixels, true, kReplacementOnly);
  default_font->FallbackChar = kReplacementMark;
  for (const FontSize& wanted : sizes) {
    const float pixels = wanted.size * pixels_per_point;
    const auto file = [&](Family family) { return files[kFirstFamilyFont + static_cast<std::size_t>(family)]; };
    ImFont* font = add_embedded_font(atlas, file(wanted.family), pixels, false, kScriptRanges);
    // A merged font adds only the characters that those before it lack.
    if (script_fallback(wanted.family) != wanted.family) {
      add_embedded_font(atlas, file(script_fallback(wanted.family)), pixels, true, kScriptRanges);
    }
    add_embedded_font(atlas, files[kSymbolsFont], pixels, true, kSignRanges);
    add_embedded_font(atlas, files[kMathsFont], pixels, true, kMathsRanges.data());
    // Looked up when the atlas is built, in place of the toolkit's own choice ("?").
    font->FallbackChar = kReplacementMark;
    baked.fonts.emplace_back(wanted, font);
  }
  atlas.Build();
  baked.image = vey_render::ui::font_atlas_image(atlas);
  return baked;
}

BakeRunner bake_thread() {
  return [](std::function<void()> job) {
    try {
      vey_common::thread::start_named("font-bake", job).detach();
    } catch (const std::system_error&) {
      job();
    }
  };
}

BakeRunner bake_at_once() {
  return [](std::function<void()> job) { job(); };
}

// A bake under way: its outcome, set by the runner's thread once baked.
struct FontSet::Pending {
  std::mutex mutex;
  std::optional<Baked> done;
};

FontSet::FontSet(BakeRunner runner) : runner_(std::move(runner)), atlas_(new ImFontAtlas) {
  wanted_.push_back(kLabelFont);
}

FontSet::~FontSet() = default;

std::optional<vey_render::ui::ImageDelta> FontSet::update(float pixels_per_point) {
  if (pixels_per_point != pixels_per_point_) {
    // A bake at the old scale ends with nothing to hand its atlas to.
    pending_.reset();
    return take(bake(wanted_, pixels_per_point));
  }
  if (!pending_ && wanted_.size() != fonts_.size()) {
    pending_ = std::make_shared<Pending>();
    runner_([pending = pending_, sizes = wanted_, pixels_per_point] {
      Baked baked = bake(sizes, pixels_per_point);
      const std::lock_guard lock(pending->mutex);
      pending->done = std::move(baked);
    });
  }
  if (!pending_) return std::nullopt;
  std::optional<Baked> done;
  {
    const std::lock_guard lock(pending_->mutex);
    done.swap(pending_->done);
  }
  if (!done) return std::nullopt;
  pending_.reset();
  return take(std::move(*done));
}

vey_render::ui::ImageDelta FontSet::take(Baked baked) {
  ++builds_;
  atlas_ = std::move(baked.atlas);
  fonts_ = std::move(baked.fonts);
  pixels_per_point_ = baked.pixels_per_point;
  return std::move(baked.image);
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
  return nearest != nullptr ? nearest : atlas_->Fonts[0];
}

}  // namespace vey_client::play::ui::pass
