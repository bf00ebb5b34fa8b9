#pragma once
// The UI's one drawing kit: the verbs the screens and the in-match panels write and draw with, over
// the one facade (`UiContext`). A pen is where the verbs go: a layer, the rectangle it is cut to,
// and the pointer and clicks of the frame.
//
//   const Pen pen = Pen::on_screen(ui, kMenuLayer);                   // or the panels' frame pen
//   const Rect title = pen.heading("your fleet", palette::kMuted, {x, y});  // "YOUR FLEET"
//   pen.say(Anchor::kTop, "ready", {Family::Rajdhani500, 13}, palette::kText, {x, title.max.y + 4});
//
// Every verb gives the rectangle it took; an empty text paints nothing but still gives its place.
// A pen is a small value: copies cut further or moved to another layer leave the original as it
// was. A pen that cuts (the panels') sets its layer's clip before each thing it paints; a screen's
// pen leaves its layer as the screen set it. Main thread only, inside one UI pass.
#include <optional>
#include <span>
#include <string_view>

#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels_out.hpp"
#include "vey-client/src/play/ui/pass/context.hpp"

namespace vey_client::play::ui {

using pass::Anchor;

// A text's face: its family and size in points.
struct Font {
  pass::Family family = pass::Family::Rajdhani500;
  float size = 13.0f;
};

// The headings' face: "Rajdhani 600" at 11, spacing 2.64, muted unless a colour is given.
inline constexpr pass::TextStyle kHeadingStyle{pass::Family::Rajdhani600, 11.0f, palette::kMuted, 2.64f};
// The layer of a refusal's tip, above everything.
inline constexpr pass::Layer kRefusalTipLayer{pass::Order::Tooltip, "screens tip"};

class Pen {
 public:
  // A pen on `layer` over the whole screen that does not cut, with the facade's pointer and no
  // clicks (a screen reads its clicks from its buttons).
  [[nodiscard]] static Pen on_screen(pass::UiContext& context, pass::Layer layer);
  // A copy drawing on the named layer, over the whole screen again.
  [[nodiscard]] Pen on(pass::Order order, std::string_view name) const;
  // A copy cut further to `r`; where a comparison is undecided, `r`'s value is kept.
  [[nodiscard]] Pen clipped(pass::Rect r) const;

  // Any words on one line: the runs laid out, their box placed by the anchor at `at`.
  pass::Rect write(Anchor anchor, std::span<const pass::TextRun> runs, pass::Vec2 at) const;
  // One text in one face and colour.
  pass::Rect say(Anchor anchor, std::string_view text, Font font, pass::Premul colour, pass::Vec2 at) const;
  // One text spaced out: `tracking` × the style's size after every character (titles, banners).
  pass::Rect say_tracked(Anchor anchor, std::string_view text, pass::TextStyle style, float tracking,
                         pass::Vec2 at) const;
  // `write` for runs already measured (a row that measured its parts to fit them): `size` is their
  // galley's, so they are laid out only once, as they are painted.
  pass::Rect write_measured(Anchor anchor, std::span<const pass::TextRun> runs, pass::Vec2 at, pass::Vec2 size) const;
  // A paragraph: the text broken into rows no wider than `width`, its top-left corner at `top_left`.
  pass::Rect wrapped(std::string_view text, pass::TextStyle style, pass::Vec2 top_left, float width) const;

  // A section's title: `text` upper-cased in the headings' face in `colour`, its top-left at `at`.
  pass::Rect heading(std::string_view text, pass::Premul colour, pass::Vec2 at) const;
  // The size a heading of `text` takes, to place it before painting it.
  [[nodiscard]] pass::Vec2 heading_size(std::string_view text) const;
  // A word in a thin box of its colour (a badge): 10 wider and 2 higher, its left at x, centred on y.
  pass::Rect tag(std::string_view text, Font font, pass::Premul colour, pass::Vec2 at) const;

  // A clickable row's look: the hover fill while the pointer is inside the row and the clip, then
  // a 1-point outline inside the row when a colour is given.
  void row(pass::Rect r, std::optional<pass::Premul> outline) const;
  // A hover tip over `r` (cut to the clip), shown by the tips panel; `out` keeps its text.
  void tip(panels::PanelsOut& out, pass::Rect r, std::string_view text) const;
  // A refused button's tip: `text` in a box centred under `r`, 6 points below it, edged in alarm
  // red, on the refusal tips' layer.
  void tip_under(pass::Rect r, std::string_view text) const;

  // The facade for shapes of the pen's own (fans, outlines), its layer cut to the pen's clip.
  [[nodiscard]] pass::UiContext& painter() const {
    cut_layer();
    return *context;
  }
  // Whether the pointer lies inside `r` and the clip.
  [[nodiscard]] bool pointed(pass::Rect r) const { return pointer && r.contains(*pointer) && clip.contains(*pointer); }

  pass::UiContext* context = nullptr;
  pass::Layer layer;
  pass::Rect clip;
  pass::Rect screen;
  bool cuts = true;  // sets the layer's clip to `clip` before painting
  std::optional<pass::Vec2> pointer;
  bool clicked = false;
  bool double_clicked = false;
  bool secondary_clicked = false;

 private:
  void cut_layer() const {
    if (cuts) context->clip(layer, clip);
  }
};

}  // namespace vey_client::play::ui
