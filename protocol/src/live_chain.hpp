#pragma once
// One live missile of a launch chain, flown one tick at a time with the shared guidance (the same
// step the server and the GPU's missile pass run).
//
//   LiveChain chain{frozen_target};
//   std::optional<LaunchState> state = launched.launcher;   // the chain's guidance state
//   if (chain.fly(missile, flight, state, kept_target, tick) != 0) ...   // the missile is unchanged
//
// A caller that flies many steps puts its whole loop into the processor's build of the step, so
// that nothing is called or passed by value from one step to the next:
//
//   in_build(best_step_build(), [&] {
//     for (...) (void)chain.step(missile, flight, ticks, state, kept_target, turned, target_place, tick);
//   });
#include <cstdint>
#include <optional>

#include "shader-common/src/missile.hpp"

namespace vey_protocol {

// The builds of the guidance step, for the instruction sets a processor may offer. They perform
// the same float operations in the same order (no fused multiply-add, no reordering), so they
// agree bit for bit; a later one spends less: SSE4.1 rounds in one instruction (roundss, ties to
// even in the current mode: the library's rint), AVX2's three-operand forms save the register
// copies of the two-operand ones, and AVX-512's sixteen more float registers hold the step's
// many live values that the others keep spilling to the stack.
enum class StepBuild : std::uint8_t { Baseline, Sse41, Avx2, Avx512 };

// Whether the processor runs `build`.
[[nodiscard]] bool runs(StepBuild build) noexcept;
// The fastest build the processor runs; found on first use.
[[nodiscard]] StepBuild best_step_build() noexcept;

namespace step_builds {
// `loop` with every call in it inlined where the definition is at hand, compiled for one
// instruction set each. Only through `in_build`, which calls one the processor runs.
template <class Loop>
[[gnu::flatten]] void baseline(Loop& loop) {
  loop();
}
#if defined(__x86_64__) || defined(__i386__)
template <class Loop>
[[gnu::flatten, gnu::target("sse4.1")]] void sse41(Loop& loop) {
  loop();
}
template <class Loop>
[[gnu::flatten, gnu::target("avx2")]] void avx2(Loop& loop) {
  loop();
}
template <class Loop>
[[gnu::flatten, gnu::target("avx512f")]] void avx512(Loop& loop) {
  loop();
}
#endif
}  // namespace step_builds

// Calls `loop()` compiled for `build`, which the processor must run (`runs(build)`).
template <class Loop>
void in_build(StepBuild build, Loop&& loop) {
#if defined(__x86_64__) || defined(__i386__)
  switch (build) {
    case StepBuild::Avx512:
      step_builds::avx512(loop);
      return;
    case StepBuild::Avx2:
      step_builds::avx2(loop);
      return;
    case StepBuild::Sse41:
      step_builds::sse41(loop);
      return;
    case StepBuild::Baseline:
      break;
  }
#else
  (void)build;
#endif
  step_builds::baseline(loop);
}

struct LiveChain {
  // The error code of a step that could not be taken: the target's motion cannot be evaluated at
  // the tick, or the missile would leave the grid.
  static constexpr std::uint32_t kGuidanceFailed = 1;

  // The chain's own target motion, when it has one; it wins over any fallback.
  std::optional<vey_shader_common::TargetMotion> target;

  // Guides `missile` for `tick`. The target is the chain's own motion, else `fallback`, else none
  // (the missile is then spent). Once the tick is more than the guidance window past the missile's
  // launch (32-bit wrapping), `state` is cleared: the launcher no longer shapes the burn. Returns
  // 0, or kGuidanceFailed with the missile and `state` unchanged. Runs the processor's best build.
  [[nodiscard]] std::uint32_t fly(vey_shader_common::MissileState& missile,
                                  const vey_shader_common::MissileFlight& flight,
                                  std::optional<vey_shader_common::LaunchState>& state,
                                  const std::optional<vey_shader_common::TargetMotion>& fallback,
                                  std::uint32_t tick) const noexcept;

  // The motion a step aims at: the chain's own, else `fallback`.
  [[nodiscard]] const std::optional<vey_shader_common::TargetMotion>& aim(
      const std::optional<vey_shader_common::TargetMotion>& fallback) const noexcept {
    return target ? target : fallback;
  }

  // `fly` with what stays the same from step to step, or from missile to missile, worked out by the
  // caller: the flight's ticks (`flight_ticks(flight)`); when not null, the launcher's orientation
  // at the missile's age (`launcher_turned(*state, tick - missile.launch_tick)`), which members
  // launched together share; when not null, the target's place at the tick
  // (`target_at(*aim(fallback), tick)`), which every member of a salvo shares. The same results as
  // `fly`, bit for bit, when each is what it says.
  [[nodiscard]] std::uint32_t fly_given(vey_shader_common::MissileState& missile,
                                        const vey_shader_common::MissileFlight& flight,
                                        const vey_shader_common::FlightTicks& ticks,
                                        std::optional<vey_shader_common::LaunchState>& state,
                                        const std::optional<vey_shader_common::TargetMotion>& fallback,
                                        const vey_shader_common::vec4* turned,
                                        const vey_shader_common::TargetAt* target_place,
                                        std::uint32_t tick) const noexcept;

  // `fly` in the given build: the builds must agree bit for bit. One the processor does not run
  // (`runs(build)`) flies the baseline build instead.
  [[nodiscard]] std::uint32_t fly_in(StepBuild build, vey_shader_common::MissileState& missile,
                                     const vey_shader_common::MissileFlight& flight,
                                     std::optional<vey_shader_common::LaunchState>& state,
                                     const std::optional<vey_shader_common::TargetMotion>& fallback,
                                     std::uint32_t tick) const noexcept;

  // `fly_given` inlined into the caller, for a loop that `in_build` runs; called elsewhere, it is
  // the baseline build.
  [[nodiscard, gnu::always_inline]] std::uint32_t step(vey_shader_common::MissileState& missile,
                                                       const vey_shader_common::MissileFlight& flight,
                                                       const vey_shader_common::FlightTicks& ticks,
                                                       std::optional<vey_shader_common::LaunchState>& state,
                                                       const std::optional<vey_shader_common::TargetMotion>& fallback,
                                                       const vey_shader_common::vec4* turned,
                                                       const vey_shader_common::TargetAt* target_place,
                                                       std::uint32_t tick) const noexcept {
    // Guidance only reads the launcher's state, so a failed step leaves it as it was.
    if (vey_shader_common::guide_given(missile, flight, ticks, aim(fallback), state, turned, target_place, tick)) {
      return kGuidanceFailed;
    }
    // Once cleared, the state stays so.
    if (state && tick - missile.launch_tick > ticks.window) state.reset();
    return 0;
  }
};

}  // namespace vey_protocol
