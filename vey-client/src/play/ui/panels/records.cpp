#include "vey-client/src/play/ui/panels_out.hpp"

namespace vey_client::play::ui::panels {

Rect cut(Rect r, Rect to) {
  // Written so that a false comparison (NaN on either side) picks `r`'s value.
  return Rect{{to.min.x > r.min.x ? to.min.x : r.min.x, to.min.y > r.min.y ? to.min.y : r.min.y},
              {to.max.x < r.max.x ? to.max.x : r.max.x, to.max.y < r.max.y ? to.max.y : r.max.y}};
}

void PanelsOut::clear() {
  acts.clear();
  seen.clear();
  solid.clear();
  rows.clear();
  tips.clear();
}

void PanelsOut::see_through(std::string name, Rect rect, std::vector<std::pair<std::string, Rect>> panel_rows) {
  seen.push_back(rect);
  for (auto& [text, row] : panel_rows) row = cut(row, rect);
  rows.push_back(PanelRows{std::move(name), std::move(panel_rows), rect});
}

}  // namespace vey_client::play::ui::panels
