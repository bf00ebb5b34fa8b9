/*
 * Settles the held wish, derives a target tier from it and picks one transition; the caller does
 * the upload.
 */
#include "vey-render/src/assets/residency.hpp"

#include <algorithm>

namespace vey_render::assets {

namespace {

// Below this Residency level, the finest tier allowed is this level minus the frame's.
constexpr std::uint32_t kFullLevel = 3;

}  // namespace

StepPlan plan_step(const Residency& residency, std::optional<std::uint32_t> demand, std::uint32_t level) {
  Residency r = residency;
  if (demand) {
    // Larger numbers are coarser tiers. The 121st step in a row without a finer-or-equal demand is
    // the one that takes effect.
    if (*demand > r.wanted && r.hold < kHoldSteps) {
      ++r.hold;
    } else {
      r.wanted = *demand;
      r.hold = 0;
    }
  } else if (r.hold < kHoldSteps) {
    ++r.hold;
  } else {
    r.wanted = r.coarsest;
    r.hold = 0;
  }

  const std::uint32_t floor = level < kFullLevel ? kFullLevel - level : 0;
  // The zero check prevents unsigned wrap. Wanted 3 at level 2 gives max(2, 1) = 2.
  const std::uint32_t target = std::min(std::max(r.wanted == 0 ? 0 : r.wanted - 1, floor), r.coarsest);

  // If the target has become finer than pending, the coarser upload is skipped and the tests below
  // compare with resident.
  if (r.state == ResidencyState::Coarsening && target >= r.pending) {
    const std::uint32_t tier = r.pending;
    r.state = ResidencyState::Steady;
    r.resident = tier;
    return {r, tier};
  }
  if (target == r.resident) {
    r.state = ResidencyState::Steady;
    return {r, std::nullopt};
  }
  if (target > r.resident) {
    r.state = ResidencyState::Coarsening;
    r.pending = target;
    return {r, std::nullopt};
  }
  r.state = ResidencyState::Refined;
  r.pending = r.resident;
  r.resident = target;
  return {r, target};
}

}  // namespace vey_render::assets
