#pragma once
// Resolving the targets that overlay entries name into GPU anchors, against the scene as it stands
// this frame.
//
//   const SceneTargets targets = targets_of(scene);
//   std::optional<Anchor> a = target_anchor(targets, ship_rows, target::Ship{ship});
//
// Drawn-pose rows hold the ship rows first, then the placed rows, then the mirror's missile table
// row for row (as the cull pass writes them); an anchor of kind 1 names one of them. A held chain is drawn where its volley's
// sums put it (kind 3, the chain row in the anchor's third word). Nothing here fails: a target the
// scene does not hold gives none, and the entry then makes no item.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "shader-common/src/overlay.hpp"
#include "vey-render/src/missiles/ledger.hpp"
#include "vey-render/src/overlay/kept/overlays.hpp"
#include "vey-render/src/scene/handle.hpp"

namespace vey_render::scene {
class Scene;
}  // namespace vey_render::scene

namespace vey_render::overlay::items {

using vey_shader_common::Anchor;

// What the scene holds of the targets an overlay names, borrowed for one frame. Each lookup gives
// none for what the scene does not hold.
struct SceneTargets {
  std::function<std::optional<std::uint32_t>(ShipId)> ship_row;        // rows that hold a moving ship
  std::uint32_t placed_rows = 0;
  std::function<std::optional<std::uint32_t>(MissileId)> live_row;  // a live missile's missile-table row
  std::function<std::optional<std::uint32_t>(MissileId)> held_chain;   // a held chain's row
  std::function<std::optional<scene::KindId>(std::uint16_t)> class_kind;  // the installed kind of a class
};

// The lookups of an open scene; the scene must outlive them.
[[nodiscard]] SceneTargets targets_of(const scene::Scene& scene);

// What the missile ledger holds of a missile id: the missile-table row of a live missile (one that
// has not ended), and the chain row of a held chain (a chain is known by its first missile's id).
[[nodiscard]] std::optional<std::uint32_t> live_row(const missiles::ledger::Ledger& ledger, MissileId missile);
[[nodiscard]] std::optional<std::uint32_t> held_chain(const missiles::ledger::Ledger& ledger, MissileId chain);
// The id of the chain in each of the first `rows` chain rows; none for a row no chain holds.
void chain_ids(const missiles::ledger::Ledger& ledger, std::uint32_t rows, std::vector<std::optional<MissileId>>& out);

// A fixed position's anchor (kind 2).
[[nodiscard]] Anchor fixed_anchor(GridPos position);

// The anchor of `request`, or none when the scene does not hold it; `ship_rows` is the ship row
// count the drawn poses are laid out with (placed and missile rows follow it).
[[nodiscard]] std::optional<Anchor> target_anchor(const SceneTargets& scene, std::uint32_t ship_rows,
                                                  const AnchorRequest& request);

}  // namespace vey_render::overlay::items
