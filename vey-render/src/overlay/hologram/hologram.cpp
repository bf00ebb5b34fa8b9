/*
 * Builds a view's hologram draws by resolving each request to an installed kind and an anchor,
 * then scanning the part list for that kind's coarsest tier. Draws are gathered in overlay order
 * and sorted only at the end.
 */
#include "vey-render/src/overlay/hologram/hologram.hpp"

#include <algorithm>

#include "shader-common/src/view.hpp"
#include "vey-render/src/overlay/items/items.hpp"

namespace vey_render::overlay::hologram {

void hologram_draws(const Overlays& overlays, const items::SceneTargets& scene, std::uint32_t ship_rows,
                    const HologramKinds& kinds, std::vector<HologramDraw>& out) {
  out.clear();
  for (const Overlay& entry : overlays.entries) {
    const auto* request = std::get_if<entry::Hologram>(&entry.kind);
    if (request == nullptr) continue;
    const auto kind = scene.class_kind(request->class_number);
    // The bound check protects the row lookup below: an id at or past the row count is skipped.
    if (!kind || *kind >= kinds.kinds.size()) continue;
    const auto anchor = items::target_anchor(scene, ship_rows, entry.target);
    if (!anchor) continue;
    const vey_shader_common::KindRow& row = kinds.kinds[*kind];
    const std::uint32_t coarsest = vey_shader_common::coarsest_mesh(row.mesh_tiers);
    for (const assets::DrawSlot& part : kinds.parts) {
      if (part.kind != *kind || part.tier != coarsest) continue;
      HologramDraw draw{};
      draw.row.anchor = *anchor;
      std::copy(request->orientation.begin(), request->orientation.end(), draw.row.orientation);
      draw.row.style = items::style_record(request->style);
      // A part's node counts from its kind's first pose: first pose 40 and node 3 give pose 43.
      draw.row.model_pose = row.first_pose + part.node;
      draw.row.size = 2.0f * row.radius;
      draw.kind = *kind;
      // Indices become instances: first index 300 with count 36 draws instances 300 to 335.
      draw.first_instance = part.first_index;
      draw.instance_count = part.index_count;
      out.push_back(draw);
    }
  }
  std::ranges::stable_sort(out, {}, &HologramDraw::kind);
}

}  // namespace vey_render::overlay::hologram
