#pragma once
// The label writer of one frame: measures, places, tests, paints and records one label at a time.
// Every label is a line of "Rajdhani 600" at 12 points in a black box at alpha 140, the box the
// text's extent plus 4 points each way, the text 2 points in from its top-left corner.
//
//   Out out(ui, viewport, panels);                               // taken = the panels' rectangles
//   out.fixed(out.text.format("ETA ~{}s", 25), palette::kMuted, Anchor::kTopLeft, {}, {x + 8, y + 10});
//   out.beside("LAS", palette::kWhite, Anchor::kBottomRight, kLasersTip, panels, {x - r - 16, y + r + 14});
//
// `draw` and `fixed` test nothing; `beside` drops a label that meets (touching counts) any
// rectangle of the caller's avoid list, never `taken`. Every painted label adds its box to
// `taken` and a `LabelBox` to `boxes`. A label's text and tip are kept as views, so they must last
// as long as the boxes: literals, or texts written into `text`, which travels with the boxes (a
// steady pass then takes no heap). Main thread only, for one label pass.
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "protocol/src/ids.hpp"
#include "vey-client/src/play/ui/kept_text.hpp"
#include "vey-client/src/play/ui/label_box.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/pass/context.hpp"
#include "vey-client/src/play/ui/tactical/locks.hpp"

namespace vey_client::play::ui::labels {

using pass::Anchor;
using pass::placed;
using pass::Premul;
using pass::Rect;
using pass::Vec2;

inline constexpr pass::Layer kLabelLayer{pass::Order::Background, "labels"};
inline constexpr float kLabelSize = 12.0f;
inline constexpr float kLabelPad = 2.0f;  // text inset; the box is 2 × this larger than the text
// The clearance of searched labels from everything taken, and the screen margin they keep.
inline constexpr float kClearance = 6.0f;
inline constexpr float kScreenMargin = 4.0f;

// Whether two rectangles meet; touching edges meet.
[[nodiscard]] bool meet(const Rect& a, const Rect& b);
// The gap between a candidate and a taken rectangle: the largest of the four edge distances.
[[nodiscard]] float gap(const Rect& candidate, const Rect& taken);
// Whether the candidate keeps the clearance from every taken rectangle.
[[nodiscard]] bool free_of(const Rect& candidate, std::span<const Rect> taken);

// `free_of` for the boxes one search tries, asking first the rectangle that blocked the last box:
// the boxes lie close together, so that one mostly blocks the next as well and the walk of every
// taken rectangle is left for the boxes that are free. One per search.
class Blocker {
 public:
  [[nodiscard]] bool free(const Rect& box, std::span<const Rect> taken);

 private:
  std::size_t last_ = 0;
};
// The rectangle shrunk by `by` on every side.
[[nodiscard]] Rect shrunk(const Rect& rect, float by);
// The candidate moved on each axis just enough to lie inside `inner` (where it fits).
[[nodiscard]] Rect shifted_inside(const Rect& candidate, const Rect& inner);

// A label's text laid out in the label font and its colour, with its box size.
struct Laid {
  pass::TextRun run;
  Vec2 size;
};

// The lock lists the name and lock labels read, each emptied and written by its reader.
struct LockLists {
  std::vector<picture::SeenLock> held;  // the selected ship's locks
  tactical::FrameLocks frame;           // made here only while no frame lends its record
};

struct LabelRoom;

namespace search {
class Memo;
}  // namespace search

class Out {
 public:
  // `taken` starts as a copy of the caller's rectangles; `screen` is (0, 0) to the viewport size.
  Out(pass::UiContext& ui, Vec2 viewport, std::span<const Rect> caller);
  // The same, writing into the room's lists and text (emptied first) for their room.
  Out(pass::UiContext& ui, Vec2 viewport, std::span<const Rect> caller, LabelRoom&& room);

  [[nodiscard]] Laid lay(std::string_view text, Premul colour);
  // Paints the box and the text (none for an empty text) in the laid style and records both;
  // tests nothing.
  void draw(std::string_view text, const Laid& laid, Rect rect, LabelTip tip);
  void fixed(std::string_view text, Premul colour, Anchor anchor, LabelTip tip, Vec2 at);
  // Draws the label unless its box meets one of `avoid`; true when drawn.
  bool beside(std::string_view text, Premul colour, Anchor anchor, LabelTip tip, std::span<const Rect> avoid, Vec2 at);

  // The screen shrunk by the margin that searched labels keep.
  [[nodiscard]] Rect inner() const { return shrunk(screen, kScreenMargin); }

  pass::UiContext& ui;
  std::vector<Rect> taken;
  Rect screen;
  std::vector<LabelBox> boxes;
  std::vector<vey_protocol::ShipId> named;
  KeptText text;  // the pass's texts and tips, which `boxes` view
  LockLists locks;
  search::Memo* searches = nullptr;  // the last pass's searches, when the pass has a room to keep them
};

}  // namespace vey_client::play::ui::labels
