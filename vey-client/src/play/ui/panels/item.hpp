#pragma once
// The selected-item panel in the top-right corner: the picked item's name in its side colour, a
// line of facts, for an enemy ship the own ships it is locking, for a ship its shield and hull,
// and a row of buttons: what the selected ship can do to the item (lock or unlock, approach or
// follow, orbit, point to) and, always, "Focus". A button click becomes its act.
//
//   const std::optional<Rect> panel = item::show(pen, in, out);   // none: nothing picked or placed
//
// The panel keeps nothing and never clears the picked item: an item that cannot be placed this
// frame simply shows no panel.
#include <optional>
#include <string>
#include <vector>

#include "vey-client/src/play/ui/panels/pen.hpp"

namespace vey_client::play::ui::panels::item {

inline constexpr float kBlockWidth = 284.0f;

struct Button {
  std::string label;  // as given; drawn upper-cased
  Act act;
  keys::Command key;
  friend bool operator==(const Button&, const Button&) = default;
};

// The buttons for the picked item, in order: lock, approach, orbit, point to, focus, written over
// the first buttons of `made`, whose labels keep their room across frames; gives how many (`made`
// grows to hold them, never shrinks).
std::size_t buttons(const PanelsIn& in, const Item& picked, std::vector<Button>& made);
// "⚠ locking {names}": the viewer's ships that `ship` is locking, in the order of `enemy_locks`,
// written in `text`'s room; empty when it locks none of them.
[[nodiscard]] std::string_view locking(std::span<const picture::SeenLock> enemy_locks, vey_protocol::ShipId ship,
                                       const PictureView& view, KeptText& text);
// The button label's run: upper-cased, "Rajdhani 600" at 11 points, 0.88 between letters.
struct LabelJob {
  std::string text;
  [[nodiscard]] pass::TextRun run() const;
};
[[nodiscard]] LabelJob label_job(std::string_view label);
// The buttons' boxes in a block 284 wide from (0, 0): rows 24 apart, 4 between buttons; a row's
// first button stays where it is even when it is wider than the block. Into `boxes` (emptied first).
void flow(std::span<const float> widths, std::vector<Rect>& boxes);

std::optional<Rect> show(const Pen& pen, const PanelsIn& in, PanelsOut& out);

}  // namespace vey_client::play::ui::panels::item
