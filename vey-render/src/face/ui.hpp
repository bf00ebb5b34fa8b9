#pragma once
// vey-render's face (see face/gpu.hpp): what the in-match UI hands the renderer each frame: the UI
// toolkit's frame and the label records the GPU label pass draws. CPU records, no GPU.
//
//   auto frame = ui::UiFrame::create(std::move(primitives), std::move(delta), pixels_per_point)
//                    .with_labels(std::move(label_frame));
//   gpu.frame(window, {requests, &frame});
//
// Parts: `ui::UiFrame` and `ui::UiPrimitives` (the toolkit's frame), `labels::LabelFrame` (a view's
// labels), `labels::LabelGroups` (the groups the labels are placed by).
#include "vey-render/src/labels/label_frame.hpp"
#include "vey-render/src/labels/label_groups.hpp"
#include "vey-render/src/ui/frame.hpp"
