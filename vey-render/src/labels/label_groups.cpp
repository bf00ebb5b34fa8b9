/*
 * Converts the root index of each label into pairs of ids, first counting how many labels name
 * each root and then listing the members of groups that qualify.
 */
#include "vey-render/src/labels/label_groups.hpp"

namespace vey_render::labels {

LabelGroups groups_from_roots(std::span<const std::uint32_t> roots, std::uint32_t ship_labels,
                              const std::function<std::optional<vey_protocol::ShipId>(std::uint32_t)>& ship_at,
                              const std::function<std::optional<vey_protocol::MissileId>(std::uint32_t)>& volley_at) {
  const std::size_t count = roots.size();
  std::vector<std::uint32_t> members(count, 0);
  for (const std::uint32_t root : roots) {
    if (root < count) ++members[root];
  }
  LabelGroups groups;
  for (std::uint32_t x = 0; x < count; ++x) {
    const std::uint32_t root = roots[x];
    // The range test has to come first: it catches `kNoLabel` before `roots` and `members` are
    // indexed. Roots {0, 0, 2, kNoLabel} count as {2, 0, 1, 0}, so labels 0 and 1 are paired with
    // root 0 and label 2, alone, is dropped.
    if (root >= count || roots[root] != root || members[root] < 2) continue;
    if (x < ship_labels) {
      if (root >= ship_labels) continue;
      const auto member = ship_at(x);
      const auto leader = ship_at(root);
      if (member && leader) groups.ships.push_back({*member, *leader});
    } else {
      // Without this test the subtraction below would wrap for a ship root.
      if (root < ship_labels) continue;
      const auto member = volley_at(x - ship_labels);
      const auto leader = volley_at(root - ship_labels);
      if (member && leader) groups.volleys.push_back({*member, *leader});
    }
  }
  return groups;
}

}  // namespace vey_render::labels
