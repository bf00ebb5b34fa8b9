#pragma once
// One live missile of a launch chain, flown one tick at a time with the shared guidance (the same
// step the server and the GPU's missile pass run).
//
//   LiveChain chain{frozen_target};
//   std::optional<LaunchState> state = launched.launcher;   // the chain's guidance state
//   if (chain.fly(missile, flight, state, kept_target, tick) != 0) ...   // the missile is unchanged
#include <cstdint>
#include <optional>

#include "shader-common/src/missile.hpp"

namespace vey_protocol {

struct LiveChain {
  // The error code of a step that could not be taken: the target's motion cannot be evaluated at
  // the tick, or the missile would leave the grid.
  static constexpr std::uint32_t kGuidanceFailed = 1;

  // The chain's own target motion, when it has one; it wins over any fallback.
  std::optional<vey_shader_common::TargetMotion> target;

  // Guides `missile` for `tick`. The target is the chain's own motion, else `fallback`, else none
  // (the missile is then spent). Once the tick is more than the guidance window past the missile's
  // launch (32-bit wrapping), `state` is cleared: the launcher no longer shapes the burn. Returns
  // 0, or kGuidanceFailed with the missile and `state` unchanged.
  [[nodiscard]] std::uint32_t fly(vey_shader_common::MissileState& missile,
                                  const vey_shader_common::MissileFlight& flight,
                                  std::optional<vey_shader_common::LaunchState>& state,
                                  const std::optional<vey_shader_common::TargetMotion>& fallback,
                                  std::uint32_t tick) const noexcept;

  // `fly` with what stays the same from step to step worked out by the caller: the flight's ticks
  // (`flight_ticks(flight)`) and, when not null, the launcher's orientation at the missile's age
  // (`launcher_turned(*state, tick - missile.launch_tick)`), which members launched together share.
  // The same results as `fly`, bit for bit, when both are what they say.
  [[nodiscard]] std::uint32_t fly_given(vey_shader_common::MissileState& missile,
                                        const vey_shader_common::MissileFlight& flight,
                                        const vey_shader_common::FlightTicks& ticks,
                                        std::optional<vey_shader_common::LaunchState>& state,
                                        const std::optional<vey_shader_common::TargetMotion>& fallback,
                                        const vey_shader_common::vec4* turned, std::uint32_t tick) const noexcept;

  // The same step built for the baseline instruction set, whatever the processor offers: `fly`
  // chooses a faster build at run time where there is one, and the two must agree bit for bit.
  [[nodiscard]] std::uint32_t fly_baseline(vey_shader_common::MissileState& missile,
                                           const vey_shader_common::MissileFlight& flight,
                                           std::optional<vey_shader_common::LaunchState>& state,
                                           const std::optional<vey_shader_common::TargetMotion>& fallback,
                                           std::uint32_t tick) const noexcept;
};

}  // namespace vey_protocol
