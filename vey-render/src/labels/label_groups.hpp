#pragma once
// The groups of crowded ship and volley marks that the GPU label layout decided, read back for the
// UI at least one frame late: every member of every group of two or more, the root paired with
// itself, so the UI can treat a group as one item.
//
//   const LabelGroups& groups = view.label_groups();  // the newest read-back's
//   for (const ShipPair& p : groups.ships) …            // (member, root)
//
// `groups_from_roots` turns one read-back (the root of every label) into the pairs.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "protocol/src/ids.hpp"

namespace vey_render::labels {

// The root index of a label that has none.
inline constexpr std::uint32_t kNoLabel = 0xFFFFFFFFu;

struct ShipPair {
  vey_protocol::ShipId member;
  vey_protocol::ShipId root;
  friend bool operator==(const ShipPair&, const ShipPair&) = default;
};
static_assert(sizeof(ShipPair) == 16);

// A volley is named by the missile id the scene keeps for its chain row.
struct VolleyPair {
  vey_protocol::MissileId member;
  vey_protocol::MissileId root;
  friend bool operator==(const VolleyPair&, const VolleyPair&) = default;
};
static_assert(sizeof(VolleyPair) == 16);

struct LabelGroups {
  std::vector<ShipPair> ships;
  std::vector<VolleyPair> volleys;
  friend bool operator==(const LabelGroups&, const LabelGroups&) = default;
};

// The pairs of one read-back: `roots[x]` is label x's root (kNoLabel: none); labels below
// `ship_labels` are ship rows, the others chain rows from `ship_labels` on. A label is listed when
// its root is its own root, leads two labels or more, lies on the same side of `ship_labels`, and
// both ids are known (`ship_at` by ship row, `volley_at` by chain row); anything else is left out.
[[nodiscard]] LabelGroups groups_from_roots(
    std::span<const std::uint32_t> roots, std::uint32_t ship_labels,
    const std::function<std::optional<vey_protocol::ShipId>(std::uint32_t)>& ship_at,
    const std::function<std::optional<vey_protocol::MissileId>(std::uint32_t)>& volley_at);

}  // namespace vey_render::labels
