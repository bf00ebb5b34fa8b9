#pragma once
// The text writer every in-match panel draws through: one frame's drawing handle on the layer
// "panels" (middle order), cut to a clip rectangle, with the pointer and the frame's panel clicks.
// A pen is a small value; copies cut further or moved to another layer leave the original as it was.
//
//   Pen pen = Pen::make(context, in);                          // once a frame, first
//   const Pen inside = pen.clipped(panel);                      // rows cut to their panel
//   const Rect r = inside.say(Anchor::kTopLeft, "Fleet", {Family::Rajdhani600, 13}, palette::kText, {x, y});
//   inside.row(r, std::nullopt);                               // hover fill under the pointer
//   if (inside.clicked && …) …
//
// Clicks pass the gate only while the radial menu is closed and no toolkit window (a menu, an
// overlay) lies under the pointer, and only when the press began on the UI: the end of a camera
// drag released over a panel is no panel click.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/records.hpp"
#include "vey-client/src/play/ui/pass/context.hpp"

namespace vey_client::play::ui::panels {

using pass::Family;
using pass::Layer;
using pass::Premul;
using pass::TextRun;

inline constexpr Layer kPanelsLayer{pass::Order::Middle, "panels"};
inline constexpr Layer kTipsLayer{pass::Order::Tooltip, "tips"};

// Where a text's box sits against its point, per axis.
enum class Align : std::uint8_t { Start, Centre, End };
struct Anchor {
  Align x = Align::Start;
  Align y = Align::Start;
  static const Anchor kTopLeft;
};
inline constexpr Anchor Anchor::kTopLeft{Align::Start, Align::Start};

struct Font {
  Family family = Family::Rajdhani500;
  float size = 13.0f;
};

class Pen {
 public:
  // The frame's pen (`Pen::new`): reads the pointer and the released clicks once, gates them, and
  // draws on "panels" over the whole screen.
  [[nodiscard]] static Pen make(pass::UiContext& context, const PanelsIn& in);
  // A copy drawing on the named layer, over the whole screen again.
  [[nodiscard]] Pen on(pass::Order order, std::string_view name) const;
  // A copy cut further to `r`; where a comparison is undecided, `r`'s value is kept.
  [[nodiscard]] Pen clipped(Rect r) const;

  // Lays the runs out on one line, places their box by the anchor at `at`, paints them when they
  // hold any text, and gives the box (also for empty text).
  Rect write(Anchor anchor, std::span<const TextRun> runs, Vec2 at) const;
  Rect say(Anchor anchor, std::string_view text, Font font, Premul colour, Vec2 at) const;
  // `write` for runs already measured: `size` is their galley's, so they are laid out only once,
  // as they are painted.
  Rect write_measured(Anchor anchor, std::span<const TextRun> runs, Vec2 at, Vec2 size) const;
  // A panel heading (upper-cased, the headings' face) in `colour`, its top-left corner at `at`.
  Rect heading_in(std::string_view text, Premul colour, Vec2 at) const;
  // The row look: the hover fill while the pointer is inside the row and the clip, then a 1-point
  // outline inside the row when a colour is given.
  void row(Rect r, std::optional<Premul> outline) const;
  // Adds a hover tip over `r` (cut to the clip); `out` keeps its text.
  void tip(PanelsOut& out, Rect r, std::string_view text) const;

  // The facade for shapes of the pen's own (fans, outlines), its layer cut to the pen's clip.
  [[nodiscard]] pass::UiContext& painter() const {
    cut_layer();
    return *context;
  }

  // Whether the pointer lies inside `r` and the clip.
  [[nodiscard]] bool pointed(Rect r) const { return pointer && r.contains(*pointer) && clip.contains(*pointer); }

  pass::UiContext* context = nullptr;
  Layer layer = kPanelsLayer;
  Rect clip;
  Rect screen;
  std::optional<Vec2> pointer;
  bool clicked = false;
  bool double_clicked = false;
  bool secondary_clicked = false;

 private:
  void cut_layer() const { context->clip(layer, clip); }
};

}  // namespace vey_client::play::ui::panels
