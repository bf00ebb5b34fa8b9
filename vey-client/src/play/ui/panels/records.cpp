/*
 * Gathers what the panels report in a pass. Rows wait in `pending_` until their panel's rectangle
 * arrives, then move to the shared list `kept_`, of which each entry of `rows` views one stretch.
 */
#include "vey-client/src/play/ui/panels_out.hpp"

#include "vey-client/src/play/ui/panels/room.hpp"

namespace vey_client::play::ui::panels {

PanelsOut::PanelsOut() : room_(std::make_unique<Room>()) {}
PanelsOut::~PanelsOut() = default;
PanelsOut::PanelsOut(PanelsOut&&) noexcept = default;
PanelsOut& PanelsOut::operator=(PanelsOut&&) noexcept = default;

void PanelsOut::clear() {
  acts.clear();
  seen.clear();
  solid.clear();
  rows.clear();
  tips.clear();
  pending_.clear();
  kept_.clear();
  text_.clear();
  // The locks' lists keep their room; only the mark falls, so the next pass makes them anew.
  room_->locks.made = false;
}

void PanelsOut::report(std::string_view name, Rect rect) {
  const PanelRow* was = kept_.data();
  const std::size_t first = kept_.size();
  kept_.insert(kept_.end(), pending_.begin(), pending_.end());
  pending_.clear();
  // The earlier panels' views follow their rows when the list moved.
  if (kept_.data() != was) {
    // The stretches lie in `kept_` in the order of `rows`: panels of 3 and 2 rows start at 0 and
    // 3.
    std::size_t from = 0;
    for (PanelRows& panel : rows) {
      panel.rows = RowSpan(kept_.data() + from, panel.rows.size());
      from += panel.rows.size();
    }
  }
  rows.push_back(PanelRows{name, RowSpan(kept_.data() + first, kept_.size() - first), rect});
}

void PanelsOut::see_through(std::string_view name, Rect rect) {
  seen.push_back(rect);
  // Cutting comes first because `report` empties `pending_`.
  for (auto& [text, row] : pending_) row = cut(row, rect);
  report(name, rect);
}

void PanelsOut::list(std::string_view name, Rect rect) { report(name, rect); }

}  // namespace vey_client::play::ui::panels
