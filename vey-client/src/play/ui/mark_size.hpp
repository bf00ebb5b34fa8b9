#pragma once
// The size of a ship's mark icon, which tells its hull length among the match's classes: 5 pixels
// for the shortest, 1.5 more for each shorter distinct length, the station 7. A class whose body is
// not loaded yet is 5 pixels and adds no length. Read by the tactical overlays and the group marks.
//
//   const float px = mark_size::icon_size_px(view, ship.class_id);
#include <array>
#include <span>
#include <vector>

#include "protocol/src/classes.hpp"
#include "protocol/src/ids.hpp"
#include "vey-client/src/play/ui/view.hpp"

namespace vey_client::play::ui::mark_size {

inline constexpr float kStationMarkPx = 7.0f;
inline constexpr float kLeastMarkPx = 5.0f;
inline constexpr float kMarkStepPx = 1.5f;

// The distinct hull lengths of the match's ship classes whose bodies are loaded, ascending.
[[nodiscard]] std::vector<float> ship_lengths(const PictureView& view);
// The same in `room`, without allocating: a match has at most `ShownClasses::kMaxClasses` classes.
using ClassLengths = std::array<float, vey_protocol::ShownClasses::kMaxClasses>;
[[nodiscard]] std::span<const float> ship_lengths(const PictureView& view, ClassLengths& room);
[[nodiscard]] float icon_size_px(const PictureView& view, vey_protocol::ClassId class_id);

}  // namespace vey_client::play::ui::mark_size
