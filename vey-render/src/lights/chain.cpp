/*
 * Expands a frame's light counts into the ordered list of compute dispatches, and sorts kernels by
 * the bind groups they need. The list is first written out in full, 24 steps, with the counts of
 * disabled work set to 0, and those steps are removed at the end. The pass walks the result in
 * order and asks `group_of` what to bind for each step.
 */
#include "vey-render/src/lights/chain.hpp"

#include <algorithm>
#include <array>

#include "shader-common/src/light_bins.hpp"

namespace vey_render::lights {

// A kernel added to the enumeration falls into `lists` unless it gets a case here, and `lists`
// kernels are given neither the scene group nor the kinds group.
StepGroup group_of(Kernel kernel) {
  switch (kernel) {
    case Kernel::occupy:
      return StepGroup::occupy;
    case Kernel::emit_engines:
    case Kernel::emit_missiles:
    case Kernel::emit_rounds:
    case Kernel::emit_beams:
    case Kernel::emit_blasts:
    case Kernel::cut:
    case Kernel::refine:
      return StepGroup::emission;
    default:
      return StepGroup::lists;
  }
}

std::vector<ChainStep> chain(const vey_shader_common::LightCounts& counts) {
  // The clamp keeps the per-light steps within the `kMaxLights` entries that the light buffers are
  // sized for.
  const std::uint32_t cap = std::min(counts.light_cap, vey_shader_common::kMaxLights);
  const bool on = cap > 0;
  const auto when_on = [on](std::uint32_t n) { return on ? n : 0u; };
  // Saturating: a firing count this large cannot fit in the firing table anyway.
  const std::uint32_t round_slots =
      counts.firing_rows > 0xFFFFFFFFu / kRoundsPerFiring ? 0xFFFFFFFFu : counts.firing_rows * kRoundsPerFiring;
  const std::array<ChainStep, 5> emits{{{Kernel::emit_engines, when_on(counts.ship_rows), 1},
                                        {Kernel::emit_missiles, when_on(counts.missile_rows), 1},
                                        {Kernel::emit_rounds, when_on(round_slots), 1},
                                        {Kernel::emit_beams, when_on(kBeamEntries), 1},
                                        {Kernel::emit_blasts, when_on(kBlastEntries), 1}}};
  // `clear` takes a constant count outside `when_on`, so it survives a cap of 0.
  std::vector<ChainStep> all{{Kernel::clear, kClearInvocations, 1}, {Kernel::occupy, when_on(counts.ship_rows), 1}};
  all.insert(all.end(), emits.begin(), emits.end());
  all.push_back({Kernel::cut, when_on(1), 1});
  all.insert(all.end(), emits.begin(), emits.end());
  all.push_back({Kernel::refine, when_on(1), 1});
  all.insert(all.end(), emits.begin(), emits.end());
  all.push_back({Kernel::ties, when_on(vey_shader_common::kMaxTies), 1});
  all.push_back({Kernel::rank, cap, 1});
  all.push_back({Kernel::place, cap, 1});
  // One workgroup per light: its lanes share out the light's tiles, however many it covers.
  all.push_back({Kernel::assign, cap * kWorkgroupSize, 1});
  // With a cap of 100, `rank` and `place` need 2 workgroups each, but `assign` gets 6400
  // invocations and so 100 workgroups.
  all.push_back({Kernel::cap, when_on(vey_shader_common::kTiles), 1});
  // Empty tables drop out here too: with no ship rows, `occupy` and all three `emit_engines` steps
  // go.
  std::erase_if(all, [](const ChainStep& s) { return s.count == 0; });
  return all;
}

}  // namespace vey_render::lights
