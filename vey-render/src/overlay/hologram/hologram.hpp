#pragma once
// The hologram draws of a view: each hologram request of the overlays drawn as the wireframe of
// its class's coarsest mesh, one draw per model part, rebuilt every frame.
//
//   std::vector<HologramDraw> draws;                        // kept by the view, reused
//   hologram_draws(*scene.part<overlay::SceneOverlays>().overlays(), targets_of(scene), ship_rows,
//                  {assets.tables().kinds, assets.slots()}, draws);
//   for (const HologramDraw& d : draws) …                   // sorted by kind: one kind group a run
//
// A request whose class has no installed kind, or whose target the scene does not hold, draws
// nothing; nothing is reported.
#include <cstdint>
#include <span>
#include <vector>

#include "shader-common/src/kinds.hpp"
#include "shader-common/src/overlay.hpp"
#include "vey-render/src/assets/draw_slots.hpp"
#include "vey-render/src/overlay/items/targets.hpp"
#include "vey-render/src/overlay/kept/overlays.hpp"

namespace vey_render::overlay::hologram {

using vey_shader_common::HologramRow;

struct HologramDraw {
  HologramRow row;
  scene::KindId kind = 0;
  // One instance per triangle corner of the part: its index range in the kind's index list.
  std::uint32_t first_instance = 0;
  std::uint32_t instance_count = 0;
};

// The installed kinds as the draws read them: the kind rows (radius, first model pose, mesh tier
// count) by KindId, and the drawable parts of every kind in the scene's part order.
struct HologramKinds {
  std::span<const vey_shader_common::KindRow> kinds;
  std::span<const assets::DrawSlot> parts;
};

// Replaces `out` with the draws of every hologram request in list order, then sorted by kind
// (stable: list order within a kind).
void hologram_draws(const Overlays& overlays, const items::SceneTargets& scene, std::uint32_t ship_rows,
                    const HologramKinds& kinds, std::vector<HologramDraw>& out);

}  // namespace vey_render::overlay::hologram
