#pragma once
// The share of the window's size that a quality level renders at: the targets' sizes and the post
// chain's upscale both follow it.
#include <cstdint>

namespace vey_render::pass {

inline constexpr std::uint32_t kMaxRenderScaleLevel = 8;

// 0.5 + min(level, 8) / 16: 0.5 at level 0 up to 1.0 at level 8.
[[nodiscard]] float render_scale(std::uint32_t level);

}  // namespace vey_render::pass
