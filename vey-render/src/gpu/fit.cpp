/*
 * Holds the fit's log call outside the template, so the header does not need the logging include.
 */
#include "vey-render/src/gpu/fit.hpp"

#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/logging/log.hpp"

namespace vey_render::gpu::detail {

VEY_LOG_TARGET("vey_render::gpu");

void log_stepped_down(const quality::Quality& lowered) {
  VEY_WARN(kFitSteppedDown, "ceiling"_f = vey_common::error::debug_text(lowered));
}

}  // namespace vey_render::gpu::detail
