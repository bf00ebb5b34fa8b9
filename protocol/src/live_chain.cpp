#include "protocol/src/live_chain.hpp"

namespace vey_protocol {

// The whole step is inlined here: the guidance's many small shared functions, called apart, spend
// a good part of a step passing records by value; inlined, they compute the same operations in the
// same order.
[[gnu::flatten]] std::uint32_t LiveChain::fly(vey_shader_common::MissileState& missile,
                                              const vey_shader_common::MissileFlight& flight,
                                              std::optional<vey_shader_common::LaunchState>& state,
                                              const std::optional<vey_shader_common::TargetMotion>& fallback,
                                              std::uint32_t tick) const noexcept {
  const std::optional<vey_shader_common::TargetMotion>& aim = target ? target : fallback;
  // Guidance only reads the launcher's state, so a failed step leaves it as it was.
  if (vey_shader_common::guide(missile, flight, aim, state, tick)) return kGuidanceFailed;
  // Once cleared, the state stays so: the window is only worked out while there is one to clear.
  if (state && tick - missile.launch_tick > vey_shader_common::window_ticks(flight)) state.reset();
  return 0;
}

}  // namespace vey_protocol
