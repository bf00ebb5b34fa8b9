#pragma once
// One memory step: the render scale is the knob that frees the most GPU memory, so after the GPU
// ran out the next try lowers it alone.
//
//   if (auto lower = step_down(fitted)) save_preset(*lower);   // nothing below render scale 0
#include <optional>

#include "vey-render/src/quality/quality.hpp"

namespace vey_render::gpu {

// `quality` with its RenderScale level lowered by one, every other knob unchanged; nothing when
// the RenderScale level is already 0.
[[nodiscard]] std::optional<quality::Quality> step_down(const quality::Quality& quality);

}  // namespace vey_render::gpu
