#pragma once
// The fixed order in which one record runs the fourteen kernels: `clear`, `occupy`, three rounds
// of the five emit kernels around `cut` and `refine`, then `ties`, `rank`, `place`, `assign` and
// `cap`. Each step dispatches ceil(count / 64) × rows workgroups with its own group 1; a step of
// count 0 is skipped.
//
//   for (const ChainStep& step : chain(counts)) { ... dispatch(workgroups(step), step.rows); }
#include <cstdint>
#include <vector>

#include "shader-common/src/view.hpp"
#include "vey-render/src/lights/kernel.hpp"

namespace vey_render::lights {

// Which group 1 a kernel binds.
enum class StepGroup : std::uint8_t { lists, emission, occupy };

struct ChainStep {
  Kernel kernel;
  std::uint32_t count;  // invocations along x
  std::uint32_t rows;   // workgroups along y
  friend bool operator==(const ChainStep&, const ChainStep&) = default;
};

inline constexpr std::uint32_t kClearInvocations = 147456;  // mask words of all tiles
inline constexpr std::uint32_t kBeamEntries = 4096;
inline constexpr std::uint32_t kBlastEntries = 8192;
inline constexpr std::uint32_t kRoundsPerFiring = 32;
inline constexpr std::uint32_t kWorkgroupSize = 64;

[[nodiscard]] StepGroup group_of(Kernel kernel);

// The steps with a count above 0, in order. With a light cap of 0 (lights off) only `clear` runs.
// Each firing row gets 32 invocations of `emit_rounds`, one per round slot.
[[nodiscard]] std::vector<ChainStep> chain(const vey_shader_common::LightCounts& counts);

[[nodiscard]] constexpr std::uint32_t workgroups(const ChainStep& step) {
  return step.count / kWorkgroupSize + (step.count % kWorkgroupSize != 0 ? 1u : 0u);
}

}  // namespace vey_render::lights
