/*
 * Draws the short messages over the match: the pick glow, the toast stack, the banners and the two
 * pointer tips. Boxes are sized by laying the words out first, then painted, then written on, and
 * each is reported to `out` with its text. `notes` stacks the toasts upwards from the hint and the
 * banners downwards from the top, each banner placed from the box of the one before. `tips`
 * searches the tips already gathered in `out`, so it has to run after the panels that add them.
 * The hover delay lives in the pen's context between frames.
 */
#include "vey-client/src/play/ui/panels/notes_display.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "vey-client/src/play/ui/edge/edge.hpp"
#include "vey-client/src/play/ui/casing.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/match_banner.hpp"

namespace vey_client::play::ui::panels::notes_display {

namespace {

using notes::Instant;
using notes::Toast;
using notes::ToastKind;
using std::chrono::nanoseconds;

constexpr pass::TextStyle kToastStyle{Family::Rajdhani500, 13.0f, palette::kText, 0.0f};
constexpr pass::TextStyle kHoverStyle{Family::Rajdhani500, 12.0f, palette::kText, 0.0f};
constexpr float kHoverWrap = 300.0f;

// Takes `now` first, the reverse of the `age` beside the notes record; swapped arguments would
// clamp old notes to age zero and keep them on screen.
nanoseconds age(Instant now, Instant at) { return std::max(nanoseconds{0}, std::chrono::duration_cast<nanoseconds>(now - at)); }

// Adding a half before the cast cuts the fraction rounds to nearest: 255 gives 89.25, then 89.75,
// then 89.
std::uint8_t scaled(std::uint8_t byte) {
  return static_cast<std::uint8_t>(std::clamp(static_cast<int>(byte * 0.35f + 0.5f), 0, 255));
}

// Measures without drawing, because a box has to be painted before the words that sit on it.
Vec2 size_of(const Pen& pen, const TextRun& run, std::optional<float> wrap = std::nullopt) {
  return pen.context->lay_out({&run, 1}, wrap).size;
}

// A filled box with a 1-point outline inside it.
void boxed(const Pen& pen, Rect box, Premul fill, Premul outline) {
  // The fill goes first; painted second, it would cover the outline.
  pen.painter().rect_fill(pen.layer, box, 0.0f, fill);
  pen.painter().rect_stroke(pen.layer, box, 0.0f, pass::Stroke{1.0f, outline});
}

void toasts(const Pen& pen, const PanelsIn& in, Rect hint, PanelsOut& out) {
  // The notes hold at most five toasts: their boxes fit in a fixed array.
  std::array<const Toast*, notes::kMaxToasts> young{};
  std::size_t count = 0;
  // The notes drop old toasts only when a new one arrives, so without this age test the last toast
  // would stay up indefinitely. Order stays oldest first.
  for (const Toast& toast : in.ui.notices.notes.toasts()) {
    if (count < young.size() && age(in.now, toast.at) < std::chrono::milliseconds{3500}) young[count++] = &toast;
  }
  if (count == 0) return;
  std::array<Rect, notes::kMaxToasts> boxes{};
  const float centre = (hint.min.x + hint.max.x) / 2;
  float bottom = hint.min.y - 6;
  // An inside-out rectangle, so the first box joined to it replaces every side. The early return
  // above guarantees at least one box.
  Rect all{{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
  // Runs from newest to oldest, building upwards, so the newest sits nearest the hint. With the
  // hint's top at 600, the newest box spans 574 to 594 and the next 548 to 568. The test
  // decrements after comparing, which lets the unsigned index stop at zero without wrapping.
  for (std::size_t i = count; i-- > 0;) {
    const Toast& toast = *young[i];
    const TextRun run{toast.text, kToastStyle};
    const Vec2 size = size_of(pen, run);
    const float width = size.x + 16;
    const Rect box{{centre - width / 2, bottom - 20}, {centre + width / 2, bottom}};
    boxed(pen, box, palette::kTipFill, toast.kind == ToastKind::Flagged ? palette::kAlarm : palette::kOutline);
    (void)pen.write_measured(Anchor::kCentre, {&run, 1}, {centre, bottom - 10}, size);
    boxes[i] = box;
    all = Rect{{std::min(all.min.x, box.min.x), std::min(all.min.y, box.min.y)},
               {std::max(all.max.x, box.max.x), std::max(all.max.y, box.max.y)}};
    bottom = box.min.y - 6;
  }
  // Reported oldest first, the opposite of the drawing order, which is why the boxes were stored
  // by index.
  for (std::size_t i = 0; i < count; ++i) out.row(young[i]->text, boxes[i]);
  out.see_through("toasts", all);
}

}  // namespace

// Alpha is scaled along with the colour bytes, as premultiplied colour needs: scaling alpha alone
// would leave the colour too bright for its coverage.
Premul glow_colour(Premul banner) {
  return Premul{scaled(banner.r), scaled(banner.g), scaled(banner.b), scaled(banner.a)};
}

void glow(const Pen& pen, const std::optional<PickLook>& banner) {
  if (!banner) return;
  const Premul outer = glow_colour(banner->colour);
  const Rect s = pen.screen;
  const Rect i{{s.min.x + kGlowInset, s.min.y + kGlowInset}, {s.max.x - kGlowInset, s.max.y - kGlowInset}};
  // Corners clockwise from the top left: the screen's four, then the inset rectangle's.
  const std::array<pass::MeshVertex, 8> vertices{{
      {s.min, outer}, {{s.max.x, s.min.y}, outer}, {s.max, outer}, {{s.min.x, s.max.y}, outer},
      {i.min, {}},    {{i.max.x, i.min.y}, {}},    {i.max, {}},    {{i.min.x, i.max.y}, {}},
  }};
  // Four edges of two triangles each make 24 indices. An inner corner's index is its outer
  // corner's plus 4, so edge 0 gives 0, 1, 5 and 0, 5, 4, while edge 3 wraps round to 3, 0, 4 and
  // 3, 4, 7.
  std::array<std::uint16_t, 24> indices{};
  for (std::uint16_t edge = 0; edge < 4; ++edge) {
    const std::uint16_t next = (edge + 1) % 4;
    const std::array<std::uint16_t, 6> two{edge, next, static_cast<std::uint16_t>(next + 4),
                                           edge, static_cast<std::uint16_t>(next + 4),
                                           static_cast<std::uint16_t>(edge + 4)};
    std::ranges::copy(two, indices.begin() + edge * 6);
  }
  pen.painter().mesh(pen.layer, vertices, indices);
  // The border takes the banner's full colour, not the dimmed one, and goes over the mesh.
  pen.painter().rect_stroke(pen.layer, s, 0.0f, pass::Stroke{3.0f, banner->colour});
}

// Works in two passes over the same lines: the first finds the widest and the total height, the
// second writes them. The text styles in both passes must match, or the words will not fit the
// box.
Rect banner(const Pen& pen, std::string_view title, Premul colour, std::span<const std::pair<std::string, Premul>> lines,
            float top, std::string_view id, PanelsOut& out) {
  const UpperCased upper(title);
  const TextRun title_run{upper.text(), pass::TextStyle{Family::Rajdhani700, 17.0f, colour, 3.4f}};
  const Vec2 title_size = size_of(pen, title_run);
  float widest = title_size.x;
  float height = title_size.y;
  for (const auto& [text, line_colour] : lines) {
    const Vec2 size = size_of(pen, TextRun{text, pass::TextStyle{Family::Rajdhani500, 13.0f, line_colour, 0.0f}});
    widest = std::max(widest, size.x);
    // The 2 is the gap above each line, matched by the `last.max.y + 2` below. A title 20 high
    // with two lines of 15 adds up to 54, and the 12 added for the box leaves 6 above and 6 below.
    height += size.y + 2;
  }
  const float centre = (pen.screen.min.x + pen.screen.max.x) / 2;
  const float left = centre - widest / 2 - 18;
  const Rect box{{left, pen.screen.min.y + top}, {left + widest + 36, pen.screen.min.y + top + height + 12}};
  boxed(pen, box, palette::kTipFill, colour);
  Rect last = pen.write(Anchor::kTop, {&title_run, 1}, {centre, box.min.y + 6});
  // The row carries the title as it was passed in, not the upper-cased words on screen.
  out.row(title, last);
  for (const auto& [text, line_colour] : lines) {
    const TextRun run{text, pass::TextStyle{Family::Rajdhani500, 13.0f, line_colour, 0.0f}};
    last = pen.write(Anchor::kTop, {&run, 1}, {centre, last.max.y + 2});
    out.row(text, last);
  }
  out.see_through(id, box);
  return box;
}

void notes(const Pen& pen, const PanelsIn& in, const std::optional<PickLook>& pick, Rect hint, std::optional<Rect> cards,
           PanelsOut& out) {
  toasts(pen, in, hint, out);
  // `top` is measured from the screen's top, as `banner` expects, so absolute box edges have the
  // screen's own top subtracted. Cards ending 200 down move it to 208; cards ending 100 down leave
  // it at 140.
  float top = 140;
  if (cards) top = std::max(top, cards->max.y + 8 - pen.screen.min.y);
  // Called only for a banner that was drawn, so an absent one leaves no gap in the stack.
  const auto next = [&](Rect box) { top = box.max.y + 8 - pen.screen.min.y; };
  if (pick) {
    const std::array<std::pair<std::string, Premul>, 1> help{{{pick->help, palette::kText}}};
    next(banner(pen, pick->heading, pick->colour, help, top, "banner", out));
  }
  std::vector<std::pair<std::string, Premul>> outside;
  // A run for which `edge_line` gives nothing adds no line, and the warning is left out when no
  // line remains.
  for (const auto& [ship, run] : in.ui.watch.edge_runs) {
    if (auto line = edge::edge_line(ship, run, in.view, in.time)) outside.emplace_back(std::move(line->text), line->colour);
  }
  if (!outside.empty()) next(banner(pen, kOutsideTitle, palette::kAmber, outside, top, "edge", out));
  if (const auto match = match_banner::match_banner(in.view, in.time)) {
    next(banner(pen, match->title, match->title_colour, match->lines, top, "match", out));
  }
}

void tips(const Pen& on_panels, const PanelsIn& in, PanelsOut& out) {
  const Pen pen = on_panels.on(kTipsLayer.order, kTipsLayer.name);
  const auto& refusal = in.ui.notices.notes.refusal();
  // The notes never clear a refusal, so its age alone ends the tip. Without a pointer there is
  // nowhere to put it.
  if (refusal && pen.pointer && age(in.now, refusal->at) < std::chrono::milliseconds{1600}) {
    const TextRun run{refusal->text, kToastStyle};
    const Vec2 size = size_of(pen, run);
    const Vec2 corner{pen.pointer->x + 14, pen.pointer->y + 10};
    const Rect box{corner, {corner.x + size.x + 16, corner.y + size.y + 4}};
    boxed(pen, box, palette::kDeepFill, palette::kAlarm);
    (void)pen.write(Anchor::kTopLeft, {&run, 1}, {corner.x + 8, corner.y + 2});
    out.row(refusal->text, box);
    out.list("tip", box);
  }

  std::optional<std::string_view> found;
  if (!in.ui.hover.radial && !in.ui.camera.drag_anchor && pen.pointer) {
    // Searched backwards, so where areas overlap the tip added last wins.
    for (auto tip = out.tips.rbegin(); tip != out.tips.rend() && !found; ++tip) {
      if (tip->first.contains(*pen.pointer)) found = tip->second;
    }
    // Then the last label pass's boxes that carry a tip, in their order.
    for (auto box = in.ui.labels.boxes.begin(); box != in.ui.labels.boxes.end() && !found; ++box) {
      // A box holding `monostate` has no tip and must be skipped before the `get` below, which
      // would throw on it.
      if (std::holds_alternative<std::monostate>(box->tip) || !box->rect.contains(*pen.pointer)) continue;
      found = std::get<std::string_view>(box->tip);
    }
  }
  const auto since = pen.context->moment(kHoverMoment);
  if (!found) {
    // Leaving all tips forgets the moment, so the next tip waits its full 250 ms again.
    if (since) pen.context->keep_moment(kHoverMoment, std::nullopt);
    return;
  }
  // Moving from one tip to another keeps the moment: the rest is on tips, not on one tip.
  if (!since) pen.context->keep_moment(kHoverMoment, in.now);
  // On the first frame over a tip `since` is still empty, so the age counts as zero and nothing is
  // drawn yet.
  if (age(in.now, since.value_or(in.now)) < kHoverRest) return;
  const std::string_view text = *found;  // kept by `out` or by the label boxes until the next frame
  const TextRun run{text, kHoverStyle};
  const Vec2 size = size_of(pen, run, kHoverWrap);
  const Vec2 box_size{size.x + 16, size.y + 4};
  const Rect& s = pen.screen;
  // The right edge is limited first and the left edge last, so on a screen too narrow for both the
  // start of the text stays visible. On a screen 0 to 800 wide, a pointer at 780 with a box 100
  // wide gives 696.
  const float left = std::max(std::min(pen.pointer->x + 14, s.max.x - box_size.x - 4), s.min.x + 4);
  float top = pen.pointer->y + 20;
  // Flips above the pointer when the box would come within 4 of the bottom: with the screen ending
  // at 600, a pointer at 590 and a box 20 high, 610 becomes 562.
  if (top + box_size.y > s.max.y - 4) top = pen.pointer->y - box_size.y - 8;
  const Rect box{{left, top}, {left + box_size.x, top + box_size.y}};
  boxed(pen, box, palette::kDeepFill, palette::kRim);
  // Must wrap at the width used for measuring, or the lines would break differently from the box
  // made for them.
  pen.painter().text(pen.layer, {left + 8, top + 2}, {&run, 1}, kHoverWrap);
  out.row(text, box);
  out.list("hover", box);
}

}  // namespace vey_client::play::ui::panels::notes_display
