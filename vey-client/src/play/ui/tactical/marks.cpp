#include "vey-client/src/play/ui/tactical/marks.hpp"

#include <algorithm>
#include <compare>

#include "vey-client/src/play/ui/icons.hpp"

namespace vey_client::play::ui::tactical {

void class_marks(const PictureView& view, bool icon_flag, std::vector<vey_render::overlay::ClassMark>& marks) {
  const vey_protocol::ShownClasses& classes = view.contents().classes;
  std::size_t count = 0;
  for (const auto& [id, ship_class] : classes.iter()) {
    if (count == marks.size()) marks.emplace_back();
    vey_render::overlay::ClassMark& mark = marks[count++];
    // The outline's room from the frame before, taken before the mark is made anew.
    std::vector<std::array<float, 2>> outline = mark.outline ? std::move(*mark.outline) : std::vector<std::array<float, 2>>{};
    mark = vey_render::overlay::ClassMark{std::nullopt, kStationMarkPx, id.value, 0};
    if (id.value != classes.station()) {
      mark.size = icon_size_px(view, id);
      ClassIcon icon = ClassIcon::of(ship_class.asset, view.tables(), icon_flag);
      // With the flag only the assets' own outline serves: never a built-in design.
      if (icon_flag && !std::holds_alternative<ClassIcon::Outline>(icon.shape())) icon = ClassIcon::none();
      if (!std::holds_alternative<std::monostate>(icon.shape())) {
        if (icon.mark_into(mark.size, outline)) mark.outline = std::move(outline);
      }
    }
  }
  marks.resize(count);
}

}  // namespace vey_client::play::ui::tactical
