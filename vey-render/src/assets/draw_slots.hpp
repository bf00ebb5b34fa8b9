#pragma once
// The drawable index ranges of all installed kinds: one slot per primitive per tier with indices,
// kinds in KindId order, primitives in mesh order, tiers finest first. The mesh pass copies each
// slot's index range, tier row and node into its indirect draw record.
//
//   auto slots = draw_slots(kinds);   // kinds[k]: the mesh and the first tier row of KindId k
#include <cstdint>
#include <span>
#include <vector>

#include "vey-asset/src/mesh.hpp"
#include "vey-render/src/assets/install_error.hpp"

namespace vey_render::assets {

struct DrawSlot {
  bool rock;          // drawn with the rock material instead of one of the mesh's
  bool double_sided;  // the material's flag; false for rock slots and a material outside the mesh
  std::uint32_t material;  // the kind's material base plus the primitive's material (0 for rock)
  KindId kind;
  std::uint32_t tier;
  std::uint32_t tier_row;  // the kind's first tier row plus the tier
  std::uint32_t first_index;
  std::uint32_t index_count;
  std::uint16_t node;
  friend bool operator==(const DrawSlot&, const DrawSlot&) = default;
};

// One installed kind as the slots see it.
struct SlotKind {
  const vey_asset::mesh::MeshFile* mesh;  // never null
  std::uint32_t first_tier_row;           // from the kind tables
};

// A kind's material base is the material count of the kinds before it.
[[nodiscard]] std::vector<DrawSlot> draw_slots(std::span<const SlotKind> kinds);

}  // namespace vey_render::assets
