/*
 * Draws the credits as one column inside a scroll region. `Column` carries the running height:
 * each label or heading is drawn at `y` and moves it below itself, and `byline` does the same for
 * its two-part line. The distance `y` has travelled by the end is the content height the scroll
 * region is closed with.
 */
#include "vey-client/src/play/screens/overlays/credits.hpp"

#include <fmt/format.h>

#include "vey-client/src/play/screens/kit.hpp"
#include "vey-client/src/play/screens/overlays/look.hpp"
#include "vey-client/src/play/ui/palette.hpp"

namespace vey_client::play::screens::overlays {

namespace {

using namespace kit;

constexpr float kSpacingX = 6;  // between the items of one line
constexpr float kSpacingY = 3;  // between lines

// Lays labels top to bottom from `y`.
struct Column {
  UiContext& ui;
  float x;
  float width;
  // The top of the next item on screen, with the scroll offset already taken off.
  float y;

  void label(std::string_view text, TextStyle style) {
    y = Pen::on_screen(ui, kLayer).wrapped(text, style, {x, y}, width).max.y + kSpacingY;
  }
  void heading_of(std::string_view text) { y = Pen::on_screen(ui, kLayer).heading(text, palette::kMuted, {x, y}).max.y + kSpacingY; }
};

// "by {author}" and the licence in its outlined box, on one line.
void byline(Column& c, const store::Credit& work) {
  const std::string by = fmt::format("by {}", work.author);
  const TextRun author = dim(by);
  const TextRun licence{vey_asset::credits::shown(work.licence), TextStyle{Family::PlexMono400, 11, palette::kText, 0}};
  const Vec2 by_size = c.ui.lay_out({&author, 1}, std::nullopt).size;
  const Vec2 licence_size = c.ui.lay_out({&licence, 1}, std::nullopt).size;
  // The taller text sets the line's height and both are centred on it: at y 100 with heights 14
  // and 12, the middle is 107, the box runs from 100 to 114 and the next line starts at 117.
  const float h = std::max(by_size.y, licence_size.y);
  const float middle = c.y + h / 2;
  const Rect by_rect = Pen::on_screen(c.ui, kLayer).write(Anchor::kLeft, {&author, 1}, {c.x, middle});
  // The 8 is 4 of padding on either side of the licence, which is why its text starts 4 in from
  // the box's left edge.
  const Rect box{{by_rect.max.x + kSpacingX, middle - h / 2}, {by_rect.max.x + kSpacingX + licence_size.x + 8, middle + h / 2}};
  c.ui.rect_stroke(kLayer, box, 0, ui::pass::Stroke{1, palette::kOutline});
  Pen::on_screen(c.ui, kLayer).write(Anchor::kLeft, {&licence, 1}, {box.min.x + 4, middle});
  c.y += h + kSpacingY;
}

}  // namespace

void credits(UiContext& ui, const store::Credits& credits, Rect body) {
  const float scrolled = ui.begin_scroll("screens credits", body);
  ui.clip(kLayer, body);
  const float top = body.min.y - scrolled;
  // A body narrower than the scroll bar gives width 0, not a negative one.
  Column c{ui, body.min.x, std::max(body.max.x - body.min.x - kScrollBar, 0.0f), top};

  c.heading_of("models");
  c.y += 4;
  if (credits.notice) c.label(*credits.notice, dim(*credits.notice).style);
  for (const store::Credit& work : credits.works) {
    c.y += 8;
    c.label(work.title, TextStyle{Family::Rajdhani600, 15, palette::kText, 0});
    byline(c, work);
    c.label(work.detail, TextStyle{Family::PlexMono400, 11, palette::kMuted, 0});
    if (!work.note.empty()) c.label(work.note, dim(work.note).style);
  }
  c.y += 16;
  c.heading_of("fonts");
  c.label(kFontsLine, dim(kFontsLine).style);
  c.y += 16;
  c.heading_of("code");
  c.label(kCodeLine, dim(kCodeLine).style);

  // Puts the wider clip back, so that what is drawn next on this layer isn't cut to the body.
  ui.clip(kLayer, content(ui));
  // Both ends hold the same scroll offset, so it cancels out and the height doesn't change as the
  // player scrolls.
  ui.end_scroll(c.y - top);
}

}  // namespace vey_client::play::screens::overlays
