#pragma once
// What the panel pass (play/ui/panels/) collects in one frame: the click acts, the seen and solid
// rectangles, the rows and the tips. Apart from the panels' inputs, so that `Ui` can keep one.
// Its lists, its texts and the panels' own room are kept across frames, so that a frame like the
// last takes no heap.
//
//   PanelsOut out;                        // kept by the frame: its lists keep their room
//   panels::panels(context, in, out);     // clears `out`, then every panel fills it
//   out.row(text, rect);                  // a panel's row …
//   out.see_through("fleet", panel);      // … reported with its panel
#include <algorithm>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vey-client/src/play/ui/act.hpp"
#include "vey-client/src/play/ui/item.hpp"
#include "vey-client/src/play/ui/kept_text.hpp"
#include "vey-client/src/play/ui/pass/context.hpp"

namespace vey_client::play::ui::panels {

struct Room;

using pass::Rect;
using pass::Vec2;

namespace panel_act {
// Opens the radial menu for the item at a screen point, as a menu from a panel.
struct OpenRadial {
  Item item;
  Vec2 at;
  friend bool operator==(const OpenRadial&, const OpenRadial&) = default;
};
}  // namespace panel_act
// An act of the UI (applied by `Ui::act`), or the radial menu to open.
using PanelAct = std::variant<Act, panel_act::OpenRadial>;

// One row of a panel: its text and its rectangle.
using PanelRow = std::pair<std::string_view, Rect>;

// A panel's rows, viewed; `at` checks the index as a vector's does.
class RowSpan : public std::span<const PanelRow> {
 public:
  using std::span<const PanelRow>::span;
  [[nodiscard]] const PanelRow& at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("a panel's row past its last");
    return (*this)[i];
  }
};

// One panel's name, rows and rectangle; each row's rectangle is already cut to the panel's. The
// views point into the `PanelsOut` that reported them, valid until its next `clear`.
struct PanelRows {
  std::string_view name;
  RowSpan rows;
  Rect rect;
  friend bool operator==(const PanelRows& a, const PanelRows& b) {
    return a.name == b.name && a.rect == b.rect && std::ranges::equal(a.rows, b.rows);
  }
};

struct PanelsOut {
  PanelsOut();
  ~PanelsOut();
  // Its rows and tips point into its own room: moved, never copied.
  PanelsOut(const PanelsOut&) = delete;
  PanelsOut& operator=(const PanelsOut&) = delete;
  PanelsOut(PanelsOut&&) noexcept;
  PanelsOut& operator=(PanelsOut&&) noexcept;

  std::vector<PanelAct> acts;   // in the order the panels made them
  std::vector<Rect> seen;       // labels keep off these
  std::vector<Rect> solid;      // the pointer counts as over the UI inside these
  std::vector<PanelRows> rows;  // one per `see_through` or `list`
  std::vector<std::pair<Rect, std::string_view>> tips;  // hover tips, in the order added

  // Empties every list and forgets every kept text, keeping the room for the next frame.
  void clear();

  // Adds a row to the panel under way, its text kept until the next `clear`.
  void row(std::string_view text, Rect rect) { pending_.emplace_back(text_.keep(text), rect); }
  // The same with a text written in the room (`text().open()` … `text().close()`), kept already.
  void kept_row(std::string_view kept, Rect rect) { pending_.emplace_back(kept, rect); }
  // Reports the panel under way: its rectangle joins the seen ones, and its rows, cut to it, are
  // kept under `name` (a name that outlives the frame, or one kept in the room).
  void see_through(std::string_view name, Rect rect);
  // Reports the rows under way under `name` without making the panel seen (a tip).
  void list(std::string_view name, Rect rect);
  // A hover tip over `r`, its text kept until the next `clear`.
  void tip(Rect r, std::string_view text) { tips.emplace_back(r, text_.keep(text)); }

  // The room for texts kept until the next `clear`: rows, tips and the words a panel paints.
  [[nodiscard]] KeptText& text() { return text_; }

  // Room the panels keep across frames for their own lists (defined by the panels), so that a
  // frame like the last takes no heap.
  [[nodiscard]] panels::Room& room() { return *room_; }

 private:
  void report(std::string_view name, Rect rect);

  KeptText text_;
  std::vector<PanelRow> pending_;  // the panel under way's
  std::vector<PanelRow> kept_;     // every reported panel's, in order; `rows` views into it
  std::unique_ptr<panels::Room> room_;
};

// `r` cut to `to`, per axis; where a comparison is undecided (a NaN), `r`'s own value stays. Inline:
// every tip and every reported row is cut.
[[nodiscard]] inline Rect cut(Rect r, Rect to) {
  // Written so that a false comparison (NaN on either side) picks `r`'s value.
  return Rect{{to.min.x > r.min.x ? to.min.x : r.min.x, to.min.y > r.min.y ? to.min.y : r.min.y},
              {to.max.x < r.max.x ? to.max.x : r.max.x, to.max.y < r.max.y ? to.max.y : r.max.y}};
}

}  // namespace vey_client::play::ui::panels
