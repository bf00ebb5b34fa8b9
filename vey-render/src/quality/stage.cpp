/*
 * Sums stage times in place, so the frames of several views can be folded one after another into a
 * single total.
 */
#include "vey-render/src/quality/stage.hpp"

namespace vey_render::quality {

void add(StageTimes& a, const StageTimes& b) {
  for (std::size_t i = 0; i < kStageCount; ++i) a.stages[i] += b.stages[i];
  if (a.scene_parts && b.scene_parts) {
    for (std::size_t i = 0; i < 4; ++i) (*a.scene_parts)[i] += (*b.scene_parts)[i];
  } else {
    // One addend without the split drops it from the total for good, so a sum must start from a
    // real frame's times: an empty StageTimes would lose every split.
    a.scene_parts.reset();
  }
  if (a.soft && b.soft) {
    a.soft->half += b.soft->half;
    a.soft->soft_smoke += b.soft->soft_smoke;
    a.soft->soft_effects += b.soft->soft_effects;
  } else {
    a.soft.reset();
  }
}

}  // namespace vey_render::quality
