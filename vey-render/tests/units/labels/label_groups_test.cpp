// The label groups of one read-back: pairs for the members of groups of two or more, the root with
// itself, ships and volleys apart; lone labels, stale roots and unknown ids give none.
#include "vey-render/src/labels/label_groups.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace vey_render::labels {
namespace {

using vey_protocol::MissileId;
using vey_protocol::ShipId;

constexpr std::uint32_t N = kNoLabel;

struct Read {
  std::vector<std::uint32_t> roots;
  std::uint32_t ship_labels;
};

// Ship rows 0…5 hold ships 100 + row except row 4 (no ship); chain rows 0…3 hold missiles
// 900 + 10 × row.
LabelGroups groups_of(const Read& read) {
  return groups_from_roots(
      read.roots, read.ship_labels,
      [](std::uint32_t row) { return row == 4 || row > 5 ? std::nullopt : ShipId::make(100 + row); },
      [](std::uint32_t row) { return row > 3 ? std::nullopt : MissileId::make(900 + 10 * row); });
}

ShipPair ships(std::uint64_t member, std::uint64_t root) { return {*ShipId::make(member), *ShipId::make(root)}; }
VolleyPair volleys(std::uint64_t member, std::uint64_t root) {
  return {*MissileId::make(member), *MissileId::make(root)};
}

TEST(LabelGroupsFromRoots, PairsEveryMemberOfGroupsOfTwoOrMore) {
  struct Case {
    const char* what;
    Read read;
    std::vector<ShipPair> ships;
    std::vector<VolleyPair> volleys;
  };
  const std::vector<Case> cases{
      {"two ships grouped under the lower label", {{0, 0, N}, 3}, {ships(100, 100), ships(101, 100)}, {}},
      {"a lone root is no group", {{0, 1, 2}, 3}, {}, {}},
      {"nothing placed", {{N, N, N}, 3}, {}, {}},
      {"a root that is not its own root", {{1, 2, 2, 1}, 4}, {ships(101, 102), ships(102, 102)}, {}},
      {"a member without a ship is left out, the group still counts it", {{N, N, N, 3, 3}, 5},
       {ships(103, 103)}, {}},
      {"a root without a ship lists nobody", {{N, N, 4, N, 4}, 5}, {}, {}},
      {"volleys after the ships, by chain row", {{0, 0, 2, 2, 2}, 2}, {ships(100, 100), ships(101, 100)},
       {volleys(900, 900), volleys(910, 900), volleys(920, 900)}},
      {"a ship rooted at a volley label is left out", {{2, 2, 2}, 2}, {}, {volleys(900, 900)}},
      {"a root beyond the read-back", {{7, 7}, 2}, {}, {}},
  };
  for (const Case& c : cases) {
    const LabelGroups groups = groups_of(c.read);
    EXPECT_EQ(groups.ships, c.ships) << c.what;
    EXPECT_EQ(groups.volleys, c.volleys) << c.what;
  }
}

}  // namespace
}  // namespace vey_render::labels
