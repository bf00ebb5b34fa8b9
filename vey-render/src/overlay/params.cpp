/*
 * Packs the kept overlay settings and one frame's numbers into the uniform block that the overlay
 * shaders read. Optional settings become plain values: a sentinel, a switch bit or zero.
 */
#include "vey-render/src/overlay/params.hpp"

namespace vey_render::overlay {

StyleRow style_row(const Style& style) {
  const std::uint32_t flags = (style.dashed ? mark_flag::kDashed : 0u) | (style.never_dimmed ? mark_flag::kNeverDimmed : 0u) |
                              (style.pulsing ? mark_flag::kPulsing : 0u);
  return {style.colour, style.width, flags, 0};
}

OverlayParams overlay_params(const Overlays& overlays, const ParamsFrame& frame) {
  OverlayParams p;
  p.target = frame.target;
  p.styles = {style_row(overlays.own), style_row(overlays.friendly), style_row(overlays.enemy)};
  const float s = frame.pixel_scale;
  // The rectangle goes from target pixels to overlay pixels: a width of 3840 at scale 2 becomes
  // 1920. The scale must not be zero.
  p.viewport = {frame.rect[0] / s, frame.rect[1] / s, frame.rect[2] / s, frame.rect[3] / s};
  p.depth_rect = frame.depth_rect;
  p.owner = frame.owner ? static_cast<std::int32_t>(*frame.owner) : -1;
  p.team = static_cast<std::uint32_t>(overlays.team);
  p.ship_rows = frame.ship_rows;
  p.item_count = frame.item_count;
  p.class_rows = frame.class_rows;
  // The fourth bit records that a leader time is set, so a time of 0 differs from none, which is
  // also sent as 0.
  p.switches = (overlays.class_icons ? 1u : 0u) | (overlays.drop_lines ? 2u : 0u) | (overlays.path_editing ? 4u : 0u) |
               (overlays.leader_s ? 8u : 0u);
  p.leader_time = overlays.leader_s.value_or(0.0f);
  // The remainder is taken on the integer tick, before the conversion, so a long-running game
  // loses no float precision. Tick 1765 with fraction 0.5 gives 5.5 / 20 = 0.275 s.
  p.animation_time = (static_cast<float>(frame.time.tick % kAnimationTicks) + frame.time.fraction) / 20.0f;
  p.mark_capacity = frame.mark_capacity;
  p.srgb = frame.srgb ? 1u : 0u;
  p.chain_rows = frame.chain_rows;
  p.pixel_scale = s;
  const vey_shader_common::Frustum frustum = vey_shader_common::Frustum::of(frame.view_projection);
  // Only the first five planes are passed on.
  for (std::size_t i = 0; i < 5; ++i) {
    const vey_shader_common::vec4 plane = frustum.planes[i];
    p.planes[i] = {plane.x, plane.y, plane.z, plane.w};
  }
  return p;
}

}  // namespace vey_render::overlay
