#pragma once
// The UI's fonts: seven font files carried in the executable, and the toolkit's atlas baked from
// them. A family is its own font with the symbol and maths fonts merged behind it for the
// characters it lacks (arrows, "⇧", operators); the toolkit's default font stays for its own
// widgets. The atlas holds one toolkit font per (family, size) the UI has asked for, baked at
// size × pixels per point so that text is sharp on the screen while the layout stays in logical
// pixels.
//
//   FontSet fonts(bake_thread());                       // bakes new sizes on a thread of its own
//   ImGui::CreateContext(&fonts.atlas());              // the toolkit draws from the set's atlas
//   if (auto image = fonts.update(scale)) …            // between frames: hand the new atlas out
//   ImFont* f = fonts.font(Family::Rajdhani700, 11);   // baked at 11 × scale
//
// A size not yet baked gives the nearest font of its family (else the default font), scaled, and
// is baked off the frame: every size bakes every glyph of its family into one atlas, 0.1–0.3 s of
// CPU by the time a match has asked for its sizes, which held the match's second frame back as
// long. The first atlas and one at a new scale are baked at once (nothing else draws at that
// scale); a bake of new sizes runs on the set's runner and is taken into service by the first
// `update` after it ended. A family draws the scripts of players' names that the carried fonts
// hold (Latin, Greek, Cyrillic, Devanagari) and the signs the UI writes; any other character (a
// CJK one, a sign the UI never writes, one above U+FFFF, which the toolkit's 16-bit characters
// cannot hold) shows the replacement mark "⍰" in every font. Main thread only, but for the bakes
// the runner runs.
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "vey-client/src/play/ui/pass/context.hpp"
#include "vey-client/src/play/ui/pass/embedded_fonts.hpp"
#include "vey-render/src/face/ui.hpp"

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

// Deletes an atlas, first taking back the carried bytes it was lent (they are never freed).
struct AtlasDelete {
  void operator()(ImFontAtlas* atlas) const;
};
using Atlas = std::unique_ptr<ImFontAtlas, AtlasDelete>;

// One baking of the atlas: the atlas, its font of each size, the scale it was baked at and its
// picture for the renderer.
struct Baked {
  Atlas atlas;
  std::vector<std::pair<FontSize, ImFont*>> fonts;
  float pixels_per_point = 0.0f;
  vey_render::ui::ImageDelta image;
};

// Bakes the default font and every size of `sizes` at `pixels_per_point` into a new atlas. Touches
// nothing but what it makes, so it may run on any thread.
[[nodiscard]] Baked bake(const std::vector<FontSize>& sizes, float pixels_per_point);

// Runs a bake away from the frames: the program's runs it on a thread of its own; tests run it at
// once or hold it.
using BakeRunner = std::function<void(std::function<void()>)>;
// The program's runner: a thread of its own per bake ("font-bake"), detached, so that a stop never
// waits for a bake; the bake then ends with nothing to hand its atlas to. A thread refused by the
// system bakes at once.
[[nodiscard]] BakeRunner bake_thread();
// Bakes at once, within `update`: every size is baked by the frame after the one that asked for it.
[[nodiscard]] BakeRunner bake_at_once();

class FontSet {
 public:
  explicit FontSet(BakeRunner runner = bake_at_once());
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  // Between frames, before the toolkit's frame: the first atlas and one at a new scale are baked at
  // once; else a bake that ended is taken into service (the fonts and glyphs handed out before are
  // gone then), and a size asked for that the atlas lacks starts a bake when none runs. The atlas's
  // picture when the atlas in service changed, for the renderer.
  [[nodiscard]] std::optional<vey_render::ui::ImageDelta> update(float pixels_per_point);
  // A bake runs, or ended and waits for `update`.
  [[nodiscard]] bool baking() const { return pending_ != nullptr; }

  // The font to draw `family` at `size` logical pixels with (scaled from its baked size): the one
  // baked at that size, else the nearest of the family, else the default font; a size not baked
  // is asked for, and a bake off the frame bakes it.
  [[nodiscard]] ImFont* font(Family family, float size);
  [[nodiscard]] ImFont* baked(FontSize wanted) const;  // none before it is baked
  [[nodiscard]] float pixels_per_point() const { return pixels_per_point_; }
  // The atlas in service (the toolkit's `io.Fonts`; a bake taken into service replaces it).
  [[nodiscard]] ImFontAtlas& atlas() { return *atlas_; }
  [[nodiscard]] const ImFontAtlas& atlas() const { return *atlas_; }
  // How many times an atlas was taken into service: the fonts and glyphs handed out before the
  // last are gone.
  [[nodiscard]] std::uint64_t builds() const { return builds_; }

 private:
  struct Pending;
  // Puts `baked` in service; its picture.
  vey_render::ui::ImageDelta take(Baked baked);

  BakeRunner runner_;
  Atlas atlas_;
  std::vector<FontSize> wanted_;
  std::vector<std::pair<FontSize, ImFont*>> fonts_;  // baked, as of the atlas in service
  float pixels_per_point_ = 0.0f;                    // of the atlas in service; 0 before the first
  std::uint64_t builds_ = 0;
  std::shared_ptr<Pending> pending_;  // the bake under way, shared with its runner
};

}  // namespace vey_client::play::ui::pass
