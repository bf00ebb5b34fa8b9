#include "vey-client/src/play/ui/tactical/marks.hpp"

#include <algorithm>
#include <compare>

#include "vey-client/src/play/ui/icons.hpp"

namespace vey_client::play::ui::tactical {

std::vector<vey_render::overlay::ClassMark> class_marks(const PictureView& view, bool icon_flag) {
  const vey_protocol::ShownClasses& classes = view.contents().classes;
  std::vector<vey_render::overlay::ClassMark> marks;
  for (const auto& [id, ship_class] : classes.iter()) {
    vey_render::overlay::ClassMark mark{std::nullopt, kStationMarkPx, id.value, 0};
    if (id.value != classes.station()) {
      mark.size = icon_size_px(view, id);
      ClassIcon icon = ClassIcon::of(ship_class.asset, view.tables(), icon_flag);
      // With the flag only the assets' own outline serves: never a built-in design.
      if (icon_flag && !std::holds_alternative<ClassIcon::Outline>(icon.shape())) icon = ClassIcon::none();
      if (!std::holds_alternative<std::monostate>(icon.shape())) {
        if (const auto points = icon.mark(mark.size)) {
          std::vector<std::array<float, 2>> outline;
          for (const pass::Vec2 p : *points) outline.push_back({p.x, p.y});
          mark.outline = std::move(outline);
        }
      }
    }
    marks.push_back(std::move(mark));
  }
  return marks;
}

}  // namespace vey_client::play::ui::tactical
