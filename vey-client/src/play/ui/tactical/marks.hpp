#pragma once
// The class marks: one overlay mark per ship class, whose size tells the hull length among the
// match's classes (5 pixels for the shortest, 1.5 more for each shorter distinct length; the
// station 7), with the class's icon outline.
//
//   const float px = tactical::icon_size_px(view, ship.class_id);
//   tactical::class_marks(view, settings.loaded_hull_marks, overlays.class_marks);
//
// A class whose body is not loaded yet is 5 pixels and adds no length. Main thread only.
#include <vector>

#include "vey-client/src/play/ui/mark_size.hpp"
#include "vey-client/src/play/ui/view.hpp"
#include "vey-render/src/face/records.hpp"

namespace vey_client::play::ui::tactical {

using mark_size::icon_size_px;
using mark_size::kLeastMarkPx;
using mark_size::kMarkStepPx;
using mark_size::kStationMarkPx;
using mark_size::ship_lengths;

// One mark per class in class order. With `icon_flag` a class's icon is only the outline its
// loaded assets give; without, the built-in design first for the classes that have one. Into
// `marks`, reusing the room of the marks and outlines it held (the frame's kept overlays), so that
// a steady frame allocates none.
void class_marks(const PictureView& view, bool icon_flag, std::vector<vey_render::overlay::ClassMark>& marks);

}  // namespace vey_client::play::ui::tactical
