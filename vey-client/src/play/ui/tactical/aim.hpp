#pragma once
// The direction a facing aims at, from a place: the unit vector toward its ship, volley or rock, or
// the direction its octahedral pair encodes.
//
//   if (const auto d = tactical::aim_direction(aim, view, ui.watch.volleys, from, time)) …
//
// None for a ship that is not drawn, a volley not shown, a rock beyond the list, or a place at the
// start itself. Main thread only.
#include <cstdint>
#include <optional>
#include <span>

#include "protocol/src/orders.hpp"
#include "shader-common/src/glsl.hpp"
#include "vey-client/src/play/ui/view.hpp"
#include "vey-client/src/play/ui/volleys.hpp"

namespace vey_client::play::ui::tactical {

// The unit vector of an octahedral pair, each value over 32767: z = 1 − |x| − |y|, and below the
// equator x and y fold over (each from the other's value before the fold), then normalised.
[[nodiscard]] vey_shader_common::vec3 octahedral(std::int16_t a, std::int16_t b);

[[nodiscard]] std::optional<vey_shader_common::vec3> aim_direction(const vey_protocol::Aim& aim, const PictureView& view,
                                                                   std::span<const ShownVolley> volleys,
                                                                   vey_shader_common::GridPos from,
                                                                   vey_render::view::RenderTime time);

}  // namespace vey_client::play::ui::tactical
