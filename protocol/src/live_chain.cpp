#include "protocol/src/live_chain.hpp"

namespace vey_protocol {

namespace {

// The whole step is inlined here: the guidance's many small shared functions, called apart, spend
// a good part of a step passing records by value; inlined, they compute the same operations in the
// same order.
[[gnu::always_inline]] inline std::uint32_t fly_step(const std::optional<vey_shader_common::TargetMotion>& target,
                                                     vey_shader_common::MissileState& missile,
                                                     const vey_shader_common::MissileFlight& flight,
                                                     const vey_shader_common::FlightTicks& ticks,
                                                     std::optional<vey_shader_common::LaunchState>& state,
                                                     const std::optional<vey_shader_common::TargetMotion>& fallback,
                                                     const vey_shader_common::vec4* turned,
                                                     std::uint32_t tick) noexcept {
  const std::optional<vey_shader_common::TargetMotion>& aim = target ? target : fallback;
  // Guidance only reads the launcher's state, so a failed step leaves it as it was.
  if (vey_shader_common::guide_given(missile, flight, ticks, aim, state, turned, tick)) return LiveChain::kGuidanceFailed;
  // Once cleared, the state stays so.
  if (state && tick - missile.launch_tick > ticks.window) state.reset();
  return 0;
}

using Step = std::uint32_t (*)(const std::optional<vey_shader_common::TargetMotion>&, vey_shader_common::MissileState&,
                               const vey_shader_common::MissileFlight&, const vey_shader_common::FlightTicks&,
                               std::optional<vey_shader_common::LaunchState>&,
                               const std::optional<vey_shader_common::TargetMotion>&, const vey_shader_common::vec4*,
                               std::uint32_t) noexcept;

[[gnu::flatten]] std::uint32_t step_baseline(const std::optional<vey_shader_common::TargetMotion>& target,
                                            vey_shader_common::MissileState& missile,
                                            const vey_shader_common::MissileFlight& flight,
                                            const vey_shader_common::FlightTicks& ticks,
                                            std::optional<vey_shader_common::LaunchState>& state,
                                            const std::optional<vey_shader_common::TargetMotion>& fallback,
                                            const vey_shader_common::vec4* turned, std::uint32_t tick) noexcept {
  return fly_step(target, missile, flight, ticks, state, fallback, turned, tick);
}

#if defined(__x86_64__) || defined(__i386__)
// The same step where SSE4.1 rounds in one instruction (roundss in the current mode, ties to even:
// the same value as the library's rint). Nothing else in the step changes with the instruction set:
// no fused multiply-add, and no reordering of float operations.
[[gnu::flatten, gnu::target("sse4.1")]] std::uint32_t step_sse41(
    const std::optional<vey_shader_common::TargetMotion>& target, vey_shader_common::MissileState& missile,
    const vey_shader_common::MissileFlight& flight, const vey_shader_common::FlightTicks& ticks,
    std::optional<vey_shader_common::LaunchState>& state,
    const std::optional<vey_shader_common::TargetMotion>& fallback, const vey_shader_common::vec4* turned,
    std::uint32_t tick) noexcept {
  return fly_step(target, missile, flight, ticks, state, fallback, turned, tick);
}

Step chosen_step() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.1") ? step_sse41 : step_baseline;
}
#else
Step chosen_step() noexcept { return step_baseline; }
#endif

// Chosen on first use, not at static initialisation, which another unit's may precede.
Step chosen() noexcept {
  static const Step step = chosen_step();
  return step;
}

}  // namespace

std::uint32_t LiveChain::fly(vey_shader_common::MissileState& missile, const vey_shader_common::MissileFlight& flight,
                             std::optional<vey_shader_common::LaunchState>& state,
                             const std::optional<vey_shader_common::TargetMotion>& fallback,
                             std::uint32_t tick) const noexcept {
  return chosen()(target, missile, flight, vey_shader_common::flight_ticks(flight), state, fallback, nullptr, tick);
}

std::uint32_t LiveChain::fly_given(vey_shader_common::MissileState& missile,
                                   const vey_shader_common::MissileFlight& flight,
                                   const vey_shader_common::FlightTicks& ticks,
                                   std::optional<vey_shader_common::LaunchState>& state,
                                   const std::optional<vey_shader_common::TargetMotion>& fallback,
                                   const vey_shader_common::vec4* turned, std::uint32_t tick) const noexcept {
  return chosen()(target, missile, flight, ticks, state, fallback, turned, tick);
}

std::uint32_t LiveChain::fly_baseline(vey_shader_common::MissileState& missile,
                                      const vey_shader_common::MissileFlight& flight,
                                      std::optional<vey_shader_common::LaunchState>& state,
                                      const std::optional<vey_shader_common::TargetMotion>& fallback,
                                      std::uint32_t tick) const noexcept {
  return step_baseline(target, missile, flight, vey_shader_common::flight_ticks(flight), state, fallback, nullptr, tick);
}

}  // namespace vey_protocol
