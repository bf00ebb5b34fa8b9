/*
 * Flies a missile's guidance step in the fastest build that the processor runs. The choice is made
 * once and kept; fly passes it to fly_in, and fly_given enters that build directly with values its
 * caller has worked out. Both end in LiveChain::step, inlined into a lambda that in_build compiles
 * for the chosen instruction set.
 */
#include "protocol/src/live_chain.hpp"

namespace vey_protocol {

namespace {

// The first match wins, so the order must run from the fastest build to the slowest: a processor
// with AVX2 but no AVX-512 gets Avx2.
StepBuild found_best() noexcept {
  if (runs(StepBuild::Avx512)) return StepBuild::Avx512;
  if (runs(StepBuild::Avx2)) return StepBuild::Avx2;
  if (runs(StepBuild::Sse41)) return StepBuild::Sse41;
  return StepBuild::Baseline;
}

}  // namespace

bool runs(StepBuild build) noexcept {
#if defined(__x86_64__) || defined(__i386__)
  // The queries below need this when they run before the program's constructors, as a static
  // initialiser elsewhere could cause.
  __builtin_cpu_init();
  switch (build) {
    case StepBuild::Avx512:
      // The names asked for here must match the gnu::target strings in step_builds; that build
      // uses the foundation set alone, so no other AVX-512 feature is needed.
      return __builtin_cpu_supports("avx512f");
    case StepBuild::Avx2:
      return __builtin_cpu_supports("avx2");
    case StepBuild::Sse41:
      return __builtin_cpu_supports("sse4.1");
    case StepBuild::Baseline:
      return true;
  }
  return false;
#else
  // Other processors have no special builds, and in_build then compiles the baseline only.
  return build == StepBuild::Baseline;
#endif
}

StepBuild best_step_build() noexcept {
  // Found on first use, not at static initialisation, which another unit's may precede.
  static const StepBuild best = found_best();
  return best;
}

std::uint32_t LiveChain::fly(vey_shader_common::MissileState& missile, const vey_shader_common::MissileFlight& flight,
                             std::optional<vey_shader_common::LaunchState>& state,
                             const std::optional<vey_shader_common::TargetMotion>& fallback,
                             std::uint32_t tick) const noexcept {
  return fly_in(best_step_build(), missile, flight, state, fallback, tick);
}

std::uint32_t LiveChain::fly_given(vey_shader_common::MissileState& missile,
                                   const vey_shader_common::MissileFlight& flight,
                                   const vey_shader_common::FlightTicks& ticks,
                                   std::optional<vey_shader_common::LaunchState>& state,
                                   const std::optional<vey_shader_common::TargetMotion>& fallback,
                                   const vey_shader_common::vec4* turned,
                                   const vey_shader_common::TargetAt* target_place,
                                   std::uint32_t tick) const noexcept {
  std::uint32_t failed = 0;
  // in_build returns nothing, so the result leaves through the captured variable. No runs() check
  // is needed, as best_step_build returns only a build that passed it.
  in_build(best_step_build(), [&] { failed = step(missile, flight, ticks, state, fallback, turned, target_place, tick); });
  return failed;
}

std::uint32_t LiveChain::fly_in(StepBuild build, vey_shader_common::MissileState& missile,
                                const vey_shader_common::MissileFlight& flight,
                                std::optional<vey_shader_common::LaunchState>& state,
                                const std::optional<vey_shader_common::TargetMotion>& fallback,
                                std::uint32_t tick) const noexcept {
  std::uint32_t failed = 0;
  // Entering a build that the processor lacks could stop the program on an illegal instruction,
  // hence the fallback.
  in_build(runs(build) ? build : StepBuild::Baseline, [&] {
    // The two null pointers leave the launcher's orientation and the target's place for the step
    // to work out.
    failed = step(missile, flight, vey_shader_common::flight_ticks(flight), state, fallback, nullptr, nullptr, tick);
  });
  return failed;
}

}  // namespace vey_protocol
