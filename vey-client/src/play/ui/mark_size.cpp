/*
 * Ranks a ship class by hull length among the match's classes and turns the rank into an icon
 * size. The lengths are gathered, sorted and stripped of repeats again at each call, so a body
 * that loads later changes the sizes without any stored state to refresh.
 */
#include "vey-client/src/play/ui/mark_size.hpp"

#include <algorithm>
#include <compare>
#include <optional>

namespace vey_client::play::ui::mark_size {

namespace {

std::optional<float> marks_length(const vey_protocol::ShipClass& ship_class, const PictureView& view) {
  const auto& bodies = view.tables().bodies;
  const auto body = bodies.find(ship_class.asset);
  if (body == bodies.end() || body->second == nullptr) return std::nullopt;
  return body->second->length_m();
}

}  // namespace

std::vector<float> ship_lengths(const PictureView& view) {
  ClassLengths lengths;
  const std::span<const float> held = ship_lengths(view, lengths);
  return {held.begin(), held.end()};
}

// The result points into `lengths`, so it is valid just as long as the caller's array is. The
// station is left out, as its size is fixed.
std::span<const float> ship_lengths(const PictureView& view, ClassLengths& lengths) {
  const vey_protocol::ShownClasses& classes = view.contents().classes;
  std::size_t count = 0;
  for (const auto& [id, ship_class] : classes.iter()) {
    if (id.value == classes.station()) continue;
    if (const auto length = marks_length(ship_class, view)) lengths[count++] = *length;
  }
  const std::span<float> held(lengths.data(), count);
  std::ranges::sort(held, [](float a, float b) { return std::strong_order(a, b) < 0; });
  // `unique` needs the sorted order above; it leaves leftovers at the end, which the returned span
  // cuts off.
  const auto repeated = std::ranges::unique(held, [](float a, float b) { return std::strong_order(a, b) == 0; });
  return held.first(static_cast<std::size_t>(repeated.begin() - held.begin()));
}

float icon_size_px(const PictureView& view, vey_protocol::ClassId class_id) {
  const vey_protocol::ShownClasses& classes = view.contents().classes;
  if (class_id.value == classes.station()) return kStationMarkPx;
  const vey_protocol::ShipClass* ship_class = classes.find(class_id);
  if (ship_class == nullptr) return kLeastMarkPx;
  const auto length = marks_length(*ship_class, view);
  if (!length) return kLeastMarkPx;
  ClassLengths room;  // a group mark asks for its classes' sizes every frame: nothing is allocated
  const std::span<const float> lengths = ship_lengths(view, room);
  // With lengths 100, 100 and 250 the distinct ones are 100 and 250, so the 250 class has one
  // shorter and gets 5 + 1.5 = 6.5 pixels.
  const auto shorter = std::ranges::count_if(lengths, [&](float l) { return std::strong_order(l, *length) < 0; });
  return kLeastMarkPx + kMarkStepPx * static_cast<float>(shorter);
}

}  // namespace vey_client::play::ui::mark_size
