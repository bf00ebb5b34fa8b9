/*
 * Lowers the render scale of a copied quality by one level, or gives nothing at the lowest.
 */
#include "vey-render/src/gpu/step_down.hpp"

namespace vey_render::gpu {

std::optional<quality::Quality> step_down(const quality::Quality& quality) {
  using quality::Knob;
  const auto scale = quality[Knob::RenderScale].value;
  // Without this, 0 - 1 would become level 255.
  if (scale == 0) return std::nullopt;
  quality::Quality lower = quality;
  lower[Knob::RenderScale] = quality::Level{static_cast<std::uint8_t>(scale - 1)};
  return lower;
}

}  // namespace vey_render::gpu
