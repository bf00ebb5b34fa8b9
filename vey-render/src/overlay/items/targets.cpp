/*
 * Turns overlay targets into GPU anchors in two steps. First the scene is wrapped as a set of
 * lookups that read its rows and missile ledger by reference, then each request is visited by its
 * alternative and mapped to a pose row, a chain row or a fixed grid position. Row numbers depend
 * on the ship, placed, missile layout, so the caller's ship row count must match the one the poses
 * were written with.
 */
#include "vey-render/src/overlay/items/targets.hpp"

#include "vey-render/src/missiles/mirror.hpp"
#include "vey-render/src/scene/scene.hpp"

namespace vey_render::overlay::items {

namespace {
// The test subtracts before adding, so it cannot wrap itself; a sum past the top sticks at
// UINT32_MAX instead of wrapping round to a low row that belongs to another object.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) { return b > UINT32_MAX - a ? UINT32_MAX : a + b; }

Anchor pose_anchor(std::uint32_t row) {
  Anchor anchor{};
  anchor.words[0] = vey_shader_common::kAnchorPose;
  anchor.words[1] = row;
  return anchor;
}
}  // namespace

SceneTargets targets_of(const scene::Scene& scene) {
  const scene::SceneRows& rows = scene.rows();
  SceneTargets targets;
  targets.ship_row = [&rows](ShipId ship) -> std::optional<std::uint32_t> {
    const auto found = rows.ship(ship);
    // The `found` test must come first, since the state is read at the found index. A ship whose
    // row is in any state but Moving resolves to none.
    if (!found || rows.ship_states()[found->index].state != scene::RowState::Moving) return std::nullopt;
    return found->index;
  };
  targets.placed_rows = std::uint32_t(std::min<std::size_t>(rows.placed_rows().size(), UINT32_MAX));
  // A look at the ledger without a borrow: the overlay runs while no pass holds it.
  const missiles::ledger::Ledger& ledger = scene.part<missiles::Mirror>().ledger().read();
  // The lambdas hold references into the scene, so each call reads the ledger as it is then,
  // whereas `placed_rows` above is a count copied once.
  targets.live_row = [&ledger](MissileId missile) { return live_row(ledger, missile); };
  targets.held_chain = [&ledger](MissileId chain) { return held_chain(ledger, chain); };
  targets.class_kind = [&rows](std::uint16_t class_number) { return rows.class_kind(scene::ClassId{class_number}); };
  return targets;
}

std::optional<std::uint32_t> live_row(const missiles::ledger::Ledger& ledger, MissileId missile) {
  const auto found = ledger.held().find(missile);
  if (found == ledger.held().end() || found->second.ended) return std::nullopt;
  return found->second.slot;
}

std::optional<std::uint32_t> held_chain(const missiles::ledger::Ledger& ledger, MissileId chain) {
  const auto found = ledger.chains().find(chain);
  if (found == ledger.chains().end()) return std::nullopt;
  return found->second.slot;
}

void chain_ids(const missiles::ledger::Ledger& ledger, std::uint32_t rows, std::vector<std::optional<MissileId>>& out) {
  out.assign(rows, std::nullopt);
  for (const auto& [id, chain] : ledger.chains()) {
    // A slot at or beyond `rows` is skipped, which keeps the write inside the vector just sized.
    if (chain.slot < rows) out[chain.slot] = id;
  }
}

Anchor fixed_anchor(GridPos position) {
  Anchor anchor{};
  anchor.signed_words[0] = position.x;
  anchor.signed_words[1] = position.y;
  anchor.signed_words[2] = position.z;
  anchor.words[0] = vey_shader_common::kAnchorFixed;
  return anchor;
}

std::optional<Anchor> target_anchor(const SceneTargets& scene, std::uint32_t ship_rows, const AnchorRequest& request) {
  struct Resolve {
    const SceneTargets& scene;
    std::uint32_t ship_rows;
    std::optional<Anchor> operator()(const target::Fixed& fixed) const { return fixed_anchor(fixed.position); }
    std::optional<Anchor> operator()(const target::Ship& ship) const {
      const auto row = scene.ship_row(ship.id);
      if (!row) return std::nullopt;
      return pose_anchor(*row);
    }
    std::optional<Anchor> operator()(const target::Placed& placed) const {
      // The bound also guards the layout: with 10 ship rows and 4 placed rows, index 3 gives row
      // 13, but index 4 would give 14, the first missile row.
      if (placed.index >= scene.placed_rows) return std::nullopt;
      return pose_anchor(saturating_add(ship_rows, placed.index));
    }
    std::optional<Anchor> operator()(const target::Missile& missile) const {
      const auto row = scene.live_row(missile.id);
      if (!row) return std::nullopt;
      return pose_anchor(saturating_add(saturating_add(ship_rows, scene.placed_rows), *row));
    }
    std::optional<Anchor> operator()(const target::Chain& chain) const {
      const auto row = scene.held_chain(chain.id);
      if (!row) return std::nullopt;
      Anchor anchor{};
      anchor.words[0] = vey_shader_common::kAnchorChain;
      anchor.words[2] = *row;
      return anchor;
    }
  };
  // Each alternative of the request needs its own overload in `Resolve`; one without a match does
  // not compile.
  return std::visit(Resolve{scene, ship_rows}, request);
}

}  // namespace vey_render::overlay::items
