#pragma once
// The screens' widgets: the standard button (key hint, refusal shake and tip), the veil,
// click-outside detection and fixed areas. Their words are written with the UI kit's `Pen`
// (ui/kit.hpp); everything draws through `UiContext`.
//
//   const ButtonSpec play{widget_id("screens play"), "play", rect, "ENTER", 15, ButtonStyle::Plain};
//   if (button(paint, ui, kMenuLayer, play, refusal, enter, interactable)) acts.push_back(act::Play{paint.name});
//
// Colours are premultiplied bytes. Main thread only.
//
// FIXME: the screens make a pen per text (`Pen::on_screen(ui, kLayer).say(…)`), so some of those
// lines run past 120 columns and the namespace keeps the name `kit` for what are widgets; a pen
// made once per screen function, and the namespace named for its widgets, would read better.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "vey-client/src/play/screens/paint_state.hpp"
#include "vey-client/src/play/ui/casing.hpp"
#include "vey-client/src/play/ui/kit.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/pass/context.hpp"

namespace vey_client::play::screens {
namespace palette = ui::palette;
}  // namespace vey_client::play::screens

namespace vey_client::play::screens::kit {

using ui::Pen;
using ui::pass::Anchor;
using ui::pass::Family;
using ui::pass::Layer;
using ui::pass::Order;
using ui::pass::Premul;
using ui::pass::TextRun;
using ui::pass::TextStyle;
using ui::pass::Vec2;


inline constexpr Layer kVeilLayer{Order::Background, "screens veil"};

// A refused button shakes this long, and its tip shows while the refusal is under 2 s old.
inline constexpr std::chrono::nanoseconds kShake = std::chrono::milliseconds(350);
inline constexpr std::chrono::nanoseconds kTipFor = std::chrono::seconds(2);

// The widget id of a name and its parts (FNV-1a over each part and a separator), stable across frames.
[[nodiscard]] std::uint64_t widget_id(std::string_view name, std::string_view part = {}, std::string_view more = {});

enum class ButtonStyle : std::uint8_t { Plain, Bright, Lit, Danger };

struct ButtonSpec {
  std::uint64_t id = 0;
  std::string_view label;  // shown upper-cased
  Rect rect;
  std::optional<std::string_view> hint;  // the key hint before the label
  float size = 14;
  ButtonStyle style = ButtonStyle::Plain;
};


// The button's text: the hint in "IBM Plex Mono 400" at max(size − 2, 10), muted; then the label
// upper-cased in "Rajdhani 600" at `size` with spacing 0.08 × size, 7 points after the hint (no gap
// without one). The label's run points into `upper`.
struct ButtonJob {
  static constexpr float kGap = 7.0f;
  ui::UpperCased upper{""};
  std::optional<TextRun> hint;
  TextRun label;

  [[nodiscard]] Vec2 size(UiContext& ui) const;
  // Paints the job with its box's centre at `centre`; gives the box.
  Rect paint_centred(UiContext& ui, Layer layer, Vec2 centre) const;
};
void button_job(ButtonJob& job, std::optional<std::string_view> hint, std::string_view label, Premul colour, float size);
[[nodiscard]] float button_width(UiContext& ui, std::optional<std::string_view> hint, std::string_view label, float size);

// How far right a refused button is drawn at `now`: sin(3 · 2π · p) · 4 · (1 − p) for p = t / 0.35 s;
// none when `id` is not the refused button or its shake is over.
[[nodiscard]] std::optional<float> shake(const PaintState& paint, std::uint64_t id);

// Paints the button on `layer` and gives whether it acts this frame: a primary click on it while
// `interactable` (taken, so no button asked later in the frame acts on that click), or
// `key_pressed`. A button that acts with a `refusal` refuses instead (gives false, stored as the
// paint state's refusal, which shakes it and shows the tip).
[[nodiscard]] bool button(PaintState& paint, UiContext& ui, Layer layer, const ButtonSpec& spec,
                          std::optional<std::string_view> refusal, bool key_pressed, bool interactable);

// `colour` over the whole screen, under everything else.
void veil(UiContext& ui, Premul colour);
// Whether the refusal's tip shows at `now` (the refusal is under 2 s old).
[[nodiscard]] bool tip_due(const PaintState& paint);
// A primary click inside `area` but outside `keep_out` (whose edges count as inside).
[[nodiscard]] bool ground_clicked(UiContext& ui, Rect area, Rect keep_out);

// The screen's content rectangle.
[[nodiscard]] inline Rect content(UiContext& ui) { return Rect{{0, 0}, ui.screen()}; }

}  // namespace vey_client::play::screens::kit
