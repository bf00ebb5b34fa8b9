/*
 * Turns a quality level into a size factor.
 */
#include "vey-render/src/pass/render_scale.hpp"

#include <algorithm>

namespace vey_render::pass {

float render_scale(std::uint32_t level) {
  // Level 20 clamps to 8, giving exactly 1.0.
  return 0.5f + float(std::min(level, kMaxRenderScaleLevel)) / 16.0f;
}

}  // namespace vey_render::pass
