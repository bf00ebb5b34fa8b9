/*
 * Measures label text, then paints and records its box, and holds the rectangle tests that decide
 * whether a box has room. `fixed` and `beside` both run `lay`, then `placed`, then `draw`. `draw`
 * grows `taken`, so a painted label becomes an obstacle to later tests against that list, and the
 * drawing order decides which of two competing labels keeps its place.
 */
#include "vey-client/src/play/ui/labels/out.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "vey-client/src/play/ui/labels/labels.hpp"
#include "vey-client/src/play/ui/palette.hpp"

namespace vey_client::play::ui::labels {

bool meet(const Rect& a, const Rect& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

float gap(const Rect& candidate, const Rect& taken) {
  // A distance is negative where the two overlap on that axis, so the result is the wider axis
  // gap, not the diagonal distance. A candidate spanning x 10 to 20, level with a taken one from
  // 26 to 40, has a gap of 6, which just meets the clearance.
  return std::max(std::max(candidate.min.x - taken.max.x, taken.min.x - candidate.max.x),
                  std::max(candidate.min.y - taken.max.y, taken.min.y - candidate.max.y));
}

bool free_of(const Rect& candidate, std::span<const Rect> taken) {
  // Written as "not below", so that a gap that is not a number never counts as free.
  return std::ranges::all_of(taken, [&](const Rect& t) { return gap(candidate, t) >= kClearance; });
}

bool Blocker::free(const Rect& box, std::span<const Rect> taken) {
  // Written as "not below", so that a gap that is not a number never counts as free.
  const auto blocks = [&](const Rect& t) { return !(gap(box, t) >= kClearance); };
  // The remembered index is only a hint: it is tested again against this box, and the bounds check
  // covers an empty or shorter list. It can speed up a refusal but not change the answer.
  if (last_ < taken.size() && blocks(taken[last_])) return false;
  const auto found = std::ranges::find_if(taken, blocks);
  if (found == taken.end()) return true;
  last_ = static_cast<std::size_t>(found - taken.begin());
  return false;
}

Rect shrunk(const Rect& rect, float by) { return Rect{{rect.min.x + by, rect.min.y + by}, {rect.max.x - by, rect.max.y - by}}; }

Rect shifted_inside(const Rect& candidate, const Rect& inner) {
  // For a box that fits, at most one term is nonzero: with inner x from 4 to 796, a box from 790
  // to 830 moves by -34, to 756 to 796. The size is kept, so a box too wide still hangs over.
  const float dx = std::min(inner.max.x - candidate.max.x, 0.0f) + std::max(inner.min.x - candidate.min.x, 0.0f);
  const float dy = std::min(inner.max.y - candidate.max.y, 0.0f) + std::max(inner.min.y - candidate.min.y, 0.0f);
  return Rect{{candidate.min.x + dx, candidate.min.y + dy}, {candidate.max.x + dx, candidate.max.y + dy}};
}

Out::Out(pass::UiContext& ui, Vec2 viewport, std::span<const Rect> caller)
    : ui(ui), taken(caller.begin(), caller.end()), screen{{0.0f, 0.0f}, viewport} {}

Out::Out(pass::UiContext& ui, Vec2 viewport, std::span<const Rect> caller, LabelRoom&& room)
    : ui(ui),
      taken(std::move(room.taken)),
      screen{{0.0f, 0.0f}, viewport},
      boxes(std::move(room.out.boxes)),
      named(std::move(room.out.named)),
      text(std::move(room.out.text)),
      locks(std::move(room.locks)) {
  // Assigning after the move reuses the storage that came with the room.
  taken.assign(caller.begin(), caller.end());
  boxes.clear();
  named.clear();
  text.clear();
}

Laid Out::lay(std::string_view text, Premul colour) {
  const pass::TextRun run{text, pass::TextStyle{pass::Family::Rajdhani600, kLabelSize, colour}};
  const pass::Galley galley = ui.lay_out({&run, 1}, std::nullopt);
  return Laid{run, Vec2{galley.size.x + 2 * kLabelPad, galley.size.y + 2 * kLabelPad}};
}

void Out::draw(std::string_view text, const Laid& laid, Rect rect, LabelTip tip) {
  ui.rect_fill(kLabelLayer, rect, 0.0f, palette::kPanelFill);
  const pass::TextRun run{text, laid.run.style};
  if (!text.empty()) ui.text(kLabelLayer, {rect.min.x + kLabelPad, rect.min.y + kLabelPad}, {&run, 1}, std::nullopt);
  taken.push_back(rect);
  boxes.push_back(LabelBox{text, tip, rect});
}

void Out::fixed(std::string_view text, Premul colour, Anchor anchor, LabelTip tip, Vec2 at) {
  const Laid laid = lay(text, colour);
  const Rect rect = placed(anchor, at, laid.size);
  draw(text, laid, rect, tip);
}

bool Out::beside(std::string_view text, Premul colour, Anchor anchor, LabelTip tip, std::span<const Rect> avoid,
                 Vec2 at) {
  const Laid laid = lay(text, colour);
  const Rect rect = placed(anchor, at, laid.size);
  if (std::ranges::any_of(avoid, [&](const Rect& r) { return meet(rect, r); })) return false;
  draw(text, laid, rect, tip);
  return true;
}

}  // namespace vey_client::play::ui::labels
