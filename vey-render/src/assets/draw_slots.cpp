/*
 * Flattens the installed meshes into one list in a single pass, with a running base that turns a
 * mesh's own material index into one across all kinds.
 */
#include "vey-render/src/assets/draw_slots.hpp"

namespace vey_render::assets {

std::vector<DrawSlot> draw_slots(std::span<const SlotKind> kinds) {
  std::vector<DrawSlot> slots;
  std::uint32_t material_base = 0;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const auto& mesh = *kinds[k].mesh;
    const auto& materials = mesh.materials();
    for (const auto& primitive : mesh.primitives()) {
      const bool rock = !primitive.material.has_value();
      const std::uint16_t index = primitive.material.value_or(0);
      const bool double_sided = !rock && index < materials.size() && materials[index].double_sided;
      for (std::uint32_t tier = 0; tier < primitive.ranges.size(); ++tier) {
        const auto [start, end] = primitive.ranges[tier];
        // An empty tier gives no slot but is still counted, so later tiers keep their tier rows.
        if (start >= end) continue;
        slots.push_back({rock, double_sided, rock ? 0 : material_base + index, static_cast<KindId>(k), tier,
                         kinds[k].first_tier_row + tier, start, end - start, primitive.node});
      }
    }
    // Kinds with 2 and 3 materials put the third kind's base at 5.
    material_base += static_cast<std::uint32_t>(materials.size());
  }
  return slots;
}

}  // namespace vey_render::assets
