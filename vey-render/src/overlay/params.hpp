#pragma once
// The 240-byte "overlay params" of one view and frame, from the kept overlays and the frame.
//
//   const OverlayParams p = overlay_params(overlays, {.rect = …, .pixel_scale = 2, …});
#include <array>
#include <cstdint>
#include <optional>

#include "shader-common/src/view.hpp"
#include "vey-render/src/overlay/kept/overlays.hpp"
#include "vey-render/src/overlay/records.hpp"
#include "vey-render/src/view/time.hpp"

namespace vey_render::overlay {

// The animation time runs over 1760 ticks (88 s), 80 whole periods of the 1.1 s pulse.
inline constexpr std::uint64_t kAnimationTicks = 1760;

struct ParamsFrame {
  std::array<std::uint32_t, 8> target{};   // the resolved target anchor; zero for none
  std::array<float, 4> rect{};             // the view in the colour target, pixels
  std::array<float, 4> depth_rect{};       // the view in the scene's depth texture, texels
  float pixel_scale = 1.0f;                // colour-target pixels per overlay pixel
  std::optional<std::uint32_t> owner;      // the viewer's owner number, if the scene gives one
  std::uint32_t ship_rows = 0, item_count = 0, class_rows = 0, chain_rows = 0;
  std::uint32_t mark_capacity = 0;
  bool srgb = false;
  view::RenderTime time{0, 0.0f};
  vey_shader_common::mat4 view_projection;
};

[[nodiscard]] StyleRow style_row(const Style& style);
[[nodiscard]] OverlayParams overlay_params(const Overlays& overlays, const ParamsFrame& frame);

}  // namespace vey_render::overlay
