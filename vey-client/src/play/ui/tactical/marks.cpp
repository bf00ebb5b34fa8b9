#include "vey-client/src/play/ui/tactical/marks.hpp"

#include <algorithm>
#include <compare>

#include "vey-client/src/play/ui/icons.hpp"

namespace vey_client::play::ui::tactical {

namespace {

std::optional<float> marks_length(const vey_protocol::ShipClass& ship_class, const PictureView& view) {
  const auto& bodies = view.tables().bodies;
  const auto body = bodies.find(ship_class.asset);
  if (body == bodies.end() || body->second == nullptr) return std::nullopt;
  return body->second->length_m();
}

}  // namespace

std::vector<float> ship_lengths(const PictureView& view) {
  const vey_protocol::ShownClasses& classes = view.contents().classes;
  std::vector<float> lengths;
  for (const auto& [id, ship_class] : classes.iter()) {
    if (id.value == classes.station()) continue;
    if (const auto length = marks_length(ship_class, view)) lengths.push_back(*length);
  }
  std::ranges::sort(lengths, [](float a, float b) { return std::strong_order(a, b) < 0; });
  const auto repeated = std::ranges::unique(lengths, [](float a, float b) { return std::strong_order(a, b) == 0; });
  lengths.erase(repeated.begin(), repeated.end());
  return lengths;
}

float icon_size_px(const PictureView& view, vey_protocol::ClassId class_id) {
  const vey_protocol::ShownClasses& classes = view.contents().classes;
  if (class_id.value == classes.station()) return kStationMarkPx;
  const vey_protocol::ShipClass* ship_class = classes.find(class_id);
  if (ship_class == nullptr) return kLeastMarkPx;
  const auto length = marks_length(*ship_class, view);
  if (!length) return kLeastMarkPx;
  const std::vector<float> lengths = ship_lengths(view);
  const auto shorter = std::ranges::count_if(lengths, [&](float l) { return std::strong_order(l, *length) < 0; });
  return kLeastMarkPx + kMarkStepPx * static_cast<float>(shorter);
}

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
