#pragma once
// Which tier of a kind's mesh is resident on the GPU, and how it follows what the cull pass asks
// for: one step per frame, at most one tier change per kind per step.
//
//   Steady ──finer target──▶ Refined (finer tier uploaded; the old tier is drawn this frame)
//   Refined ──next step──▶ Steady, unless the target moved again
//   Steady ──coarser target──▶ Coarsening (the coarser tier is drawn at once) ──next step,
//          uploading it──▶ Steady
//
// A finer or equal demand is taken at once; a coarser demand, or none, only after kHoldSteps steps
// without a finer-or-equal one, so a kind that leaves and re-enters view is not reloaded each time.
// The target is one tier finer than wanted, never finer than the Residency level's floor
// (3 − level below level 3) and never coarser than the mesh's coarsest tier.
//
//   const StepPlan plan = plan_step(kind.residency, kind.take_demand(), level);
//   if (plan.upload) { upload it; on a refusal keep kind.residency as it was and stop }
//   kind.residency = plan.next;
#include <cstdint>
#include <optional>

namespace vey_render::assets {

// Steps without a finer-or-equal demand before a coarser wish takes effect.
inline constexpr std::uint32_t kHoldSteps = 120;

enum class ResidencyState : std::uint8_t {
  Steady,      // `resident` is drawn
  Refined,     // a finer tier was uploaded at the last step; `pending` (the tier before) is drawn
  Coarsening,  // `pending`, a coarser tier, is uploaded at the next step and already drawn
};

struct Residency {
  ResidencyState state = ResidencyState::Steady;
  std::uint32_t resident = 0;  // the finest tier the kind's mesh buffers hold
  std::uint32_t pending = 0;   // see the states; without meaning while Steady
  std::uint32_t coarsest = 0;  // the mesh's last tier
  std::uint32_t wanted = 0;    // the finest tier wanted, after holding
  std::uint32_t hold = 0;      // steps since `wanted` was last set, 0 to kHoldSteps

  // A new kind: Steady at its coarsest tier.
  [[nodiscard]] static Residency at_coarsest(std::uint32_t coarsest) {
    return {ResidencyState::Steady, coarsest, 0, coarsest, coarsest, 0};
  }
  friend bool operator==(const Residency&, const Residency&) = default;
};

// The finest mesh tier the GPU may draw for a kind: the kind row's drawn tier.
[[nodiscard]] constexpr std::uint32_t drawn_tier(ResidencyState state, std::uint32_t resident, std::uint32_t pending) {
  return state == ResidencyState::Steady ? resident : pending;
}
[[nodiscard]] constexpr std::uint32_t drawn_tier(const Residency& r) { return drawn_tier(r.state, r.resident, r.pending); }

struct StepPlan {
  Residency next;                       // in force once the upload, if any, succeeded
  std::optional<std::uint32_t> upload;  // the tier to upload first
  friend bool operator==(const StepPlan&, const StepPlan&) = default;
};

// One residency step of one kind, with the finest tier demanded since the last step (if any) and
// the Residency level of the frame.
[[nodiscard]] StepPlan plan_step(const Residency& residency, std::optional<std::uint32_t> demand, std::uint32_t level);

}  // namespace vey_render::assets
