#include "protocol/src/live_chain.hpp"

namespace vey_protocol {

std::uint32_t LiveChain::fly(vey_shader_common::MissileState& missile, const vey_shader_common::MissileFlight& flight,
                             std::optional<vey_shader_common::LaunchState>& state,
                             const std::optional<vey_shader_common::TargetMotion>& fallback,
                             std::uint32_t tick) const noexcept {
  const std::optional<vey_shader_common::TargetMotion>& aim = target ? target : fallback;
  // Guidance works on a copy: a failed step leaves the chain's state as it was.
  const std::optional<vey_shader_common::LaunchState> copy = state;
  if (vey_shader_common::guide(missile, flight, aim, copy, tick)) return kGuidanceFailed;
  if (tick - missile.launch_tick > vey_shader_common::window_ticks(flight)) state.reset();
  return 0;
}

}  // namespace vey_protocol
