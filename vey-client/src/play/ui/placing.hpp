#pragma once
// Moving a drafted point with the pointer and aiming its heading.
//
//   if (auto moved = placing::plane_follow(projection, point, alt, x, y, base_m, offset_m, dy)) {
//     std::tie(point, offset_m) = *moved;
//   }
//   draft.heading = placing::heading_draft(draft, view, projection, time);   // none: keep placing
//
// A point moves on the level plane at its base height plus its offset; with alt held it rises and
// sinks instead, by the metres a pixel spans at its distance, so the offset changes.
#include <optional>
#include <utility>

#include "protocol/src/space.hpp"
#include "shader-common/src/units.hpp"
#include "vey-client/src/play/ui/camera/projection.hpp"
#include "vey-client/src/play/ui/drafting.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::ui {
class PictureView;
}

namespace vey_client::play::ui::placing {

// The pointer's place for a point: on its plane, or (vertical) raised by the pointer's rise `dy`
// (pixels, down positive); with the new height offset. None when the point cannot be placed.
[[nodiscard]] std::optional<std::pair<vey_shader_common::GridPos, float>> plane_follow(
    const camera::Projection& projection, vey_shader_common::GridPos point, bool vertical, float x, float y,
    float base_height_m, float offset_m, float dy);

// The octahedral pair of a leg direction in metres; a zero or non-number direction, which has
// none, gives the pair (32767, 32767).
[[nodiscard]] vey_protocol::Direction leg_direction(vey_shader_common::vec3 d_m);

// A facing draft for the draft's selected point: its arm along its current facing, or along the
// leg that reaches it; none when the point or the leg's start cannot be found.
[[nodiscard]] std::optional<FacingDraft> heading_draft(const PathDraft& draft, const PictureView& view,
                                                       const camera::Projection& projection,
                                                       vey_render::view::RenderTime time);

}  // namespace vey_client::play::ui::placing
