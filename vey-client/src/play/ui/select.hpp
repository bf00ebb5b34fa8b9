#pragma once
// Where an item of the picture is this frame: a ship's drawn place, a rock's centre, a shown
// volley's place, each with its velocity. The camera follows these places, and orbits are drafted
// around them.
//
//   if (auto place = select::item_place(item, view, volleys, pose, time)) rig_target = place->first;
#include <optional>
#include <span>
#include <utility>

#include "shader-common/src/units.hpp"
#include "vey-client/src/play/ui/camera/rig.hpp"
#include "vey-client/src/play/ui/item.hpp"
#include "vey-client/src/play/ui/marks.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::ui::select {

// The item's place and velocity (m/s); none when the item is gone or its place leaves the grid.
[[nodiscard]] std::optional<std::pair<vey_shader_common::GridPos, vey_shader_common::vec3>> item_place(
    const Item& item, const PictureView& view, std::span<const ShownVolley> volleys,
    const vey_render::view::CameraPose& pose, vey_render::view::RenderTime time);
// The item the camera follows; none while it moves freely.
[[nodiscard]] std::optional<Item> focus_item(const camera::CameraRig& rig);

}  // namespace vey_client::play::ui::select
