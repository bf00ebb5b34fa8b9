/*
 * Lays the match result out around the window's centre line: title and reason on top, two score
 * tables side by side, then the countdown. `show` places the tables and uses the rectangles
 * `table` gives back to put the countdown under the taller one. `table` sets its numbers by right
 * edges shared with the column headings, and `grouped` makes the damage readable. The leave button
 * is the lobby's own, so both screens keep it in the same corner.
 */
#include "vey-client/src/play/screens/paint/end.hpp"

#include <fmt/format.h>

#include "vey-client/src/play/screens/kit.hpp"
#include "vey-client/src/play/screens/paint/lobby.hpp"
#include "vey-client/src/play/ui/look.hpp"
#include "vey-client/src/play/ui/palette.hpp"

namespace vey_client::play::screens::paint::end {

namespace {

using namespace kit;
using ui::pass::Stroke;

// Text and outlines go in front of the panels, which are filled on the ground layer below.
constexpr Layer kEnd{Order::Foreground, "screens end"};
constexpr Layer kEndGround{Order::Middle, "screens end ground"};

}  // namespace

std::string grouped(std::uint64_t value) {
  std::string digits = fmt::format("{}", value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: for 1234567 before index 1
    // (six left) and index 4 (three left). The test on `i` keeps "123" from becoming ",123".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

Rect table(UiContext& ui, vey_protocol::Team team, const std::vector<view::ScoreRow>& rows, Vec2 at) {
  const float x = at.x;
  const float y = at.y;
  // The 78 is the 60 above the first row and 18 below the last, so three rows give 150 and an
  // empty table still shows its headings.
  const Rect panel{at, {x + 520, y + 24 * static_cast<float>(rows.size()) + 78}};
  ui::look::paint_panel_on(ui, kEndGround, panel, palette::kPanelFill);
  Pen::on_screen(ui, kEnd).heading(team == vey_protocol::Team::Alpha ? "Alpha" : "Bravo", palette::kMuted, {x + 16, y + 16});
  // `right` is the right edge the column's numbers end on. A heading is placed by its left edge,
  // so its width is measured first and taken off. The same edges are repeated for the numbers
  // below and must change together.
  const auto column = [&](std::string_view text, float right) {
    const Vec2 s = Pen::on_screen(ui, kVeilLayer).heading_size(text);
    Pen::on_screen(ui, kEnd).heading(text, palette::kMuted, {right - s.x, y + 38});
  };
  Pen::on_screen(ui, kEnd).heading("player", palette::kMuted, {x + 16, y + 38});
  column("kills", x + 290);
  column("assists", x + 370);
  column("damage", x + 450);
  column("lost", x + 504);
  float top = y + 60;
  for (const view::ScoreRow& row : rows) {
    const float mid = top + 12;
    // The viewer's own row gets an outline 8 in from both panel edges, besides its coloured name.
    if (row.you) ui.rect_stroke(kEnd, Rect{{x + 8, top}, {x + 512, top + 24}}, 0, Stroke{1, palette::kOwn});
    Pen::on_screen(ui, kEnd).say(Anchor::kLeft, row.name, {Family::Rajdhani600, 15}, row.you ? palette::kOwn : palette::kText, {x + 16, mid});
    const auto number = [&](const std::string& text, float right) {
      Pen::on_screen(ui, kEnd).say(Anchor::kRight, text, {Family::PlexMono400, 13}, palette::kText, {right, mid});
    };
    number(fmt::format("{}", row.kills), x + 290);
    number(fmt::format("{}", row.assists), x + 370);
    number(grouped(row.damage), x + 450);
    number(fmt::format("{}", row.lost), x + 504);
    top += 24;
  }
  return panel;
}

void show(UiContext& ui, PaintState& paint, const view::EndView& view, bool interactable, ScreenActs& acts) {
  const Rect r = content(ui);
  const float cx = (r.min.x + r.max.x) / 2;
  const Rect title = Pen::on_screen(ui, kEnd).say_tracked(Anchor::kTop, view.title, TextStyle{Family::Rajdhani700, 56, palette::kText, 0}, 0.2f, {cx, r.min.y + 110});
  Pen::on_screen(ui, kEnd).say(Anchor::kTop, view.reason, {Family::Rajdhani500, 16}, palette::kText, {cx, title.max.y + 6});
  // Needs both entries of `view.tables`. The tables are 520 wide, so they run from 540 to 20 left
  // of the centre and from 20 to 540 right of it.
  const Rect left = table(ui, view.tables[0].first, view.tables[0].second, {cx - 540, r.min.y + 230});
  const Rect right = table(ui, view.tables[1].first, view.tables[1].second, {cx + 20, r.min.y + 230});
  // Under the taller table, and never below the window's bottom edge.
  const std::string back = fmt::format("Back to the lobby in {} s", view.back_in);
  // With a window 720 high from 0, five rows end at 230 + 198 = 428 and the line sits at 452;
  // twenty rows end at 788, so the line is held at 680 and overlaps the table.
  const float below = std::min(std::max(left.max.y, right.max.y) + 24, r.max.y - 40);
  Pen::on_screen(ui, kEnd).say(Anchor::kTop, back, {Family::Rajdhani500, 14}, palette::kMuted, {cx, below});
  if (lobby::leave(ui, paint, r, interactable)) acts.push_back(act::Leave{});
}

}  // namespace vey_client::play::screens::paint::end
