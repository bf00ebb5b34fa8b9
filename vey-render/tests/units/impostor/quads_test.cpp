// The quad slots of the kinds, their draw records and uniforms, and the atlas's mip-level rule.
#include "vey-render/src/impostor/quads.hpp"

#include <gtest/gtest.h>

namespace vey_render::impostor {
namespace {

TEST(MipLevels, HalvingWhileEvenAndAtLeastFifteenUntilBitOneOrTwentyEight) {
  struct Case {
    std::uint32_t cell, levels;
  };
  // 64 → 32 → 16 → 8 stops after 16 (at most 28); 30 → 15 stops after 30 (bit 1 set); 36 → 18 → 9
  // stops after 18; 96 → 48 → 24 → 12 stops after 24; 14 and odd sizes are never halved.
  for (const Case c : {Case{64, 4}, Case{128, 5}, Case{30, 2}, Case{36, 3}, Case{16, 2}, Case{14, 1}, Case{15, 1},
                       Case{17, 1}, Case{0, 1}, Case{1024, 8}, Case{96, 4}}) {
    // A cell of 0 still counts one level, and 1024 counts eight: 1024, 512, 256, 128, 64, 32, 16
    // and 8.
    EXPECT_EQ(mip_levels(c.cell), c.levels) << c.cell;
  }
}

assets::QuadKind kind(std::uint32_t first_tier, std::uint32_t mesh_tiers, bool impostor) {
  assets::QuadKind k;
  k.row.first_tier = first_tier;
  k.row.mesh_tiers = mesh_tiers;
  // The dot takes one tier after the mesh tiers and the impostor, where there is one, takes
  // another before it, so kind(0, 3, true) has 5 tiers and kind(5, 1, false) has 2.
  k.row.tier_count = mesh_tiers + (impostor ? 2 : 1);
  return k;
}

TEST(QuadSlots, EachKindGetsItsImpostorTierThenItsDotOnTheLastTier) {
  const std::vector<assets::QuadKind> kinds{kind(0, 3, true), kind(5, 1, false), kind(7, 2, true)};
  const auto slots = quad_slots(kinds);
  ASSERT_EQ(slots.size(), 5u);
  struct Expected {
    std::uint32_t kind, tier_row;
    bool dot;
  };
  // The impostor's row is first_tier + mesh_tiers and the dot's is first_tier + tier_count - 1.
  // The third kind starts at 7 with two mesh tiers, which gives 9 and 10; the second has no
  // impostor, so its dot is at 5 + 1 = 6.
  const Expected expected[] = {{0, 3, false}, {0, 4, true}, {1, 6, true}, {2, 9, false}, {2, 10, true}};
  for (std::size_t i = 0; i < slots.size(); ++i) {
    EXPECT_EQ(slots[i].kind, expected[i].kind) << i;
    EXPECT_EQ(slots[i].tier_row, expected[i].tier_row) << i;
    EXPECT_EQ(slots[i].dot, expected[i].dot) << i;
  }
  const auto records = quad_records(slots);
  ASSERT_EQ(records.size(), slots.size());
  EXPECT_EQ(records[3].index_count, 6u);
  EXPECT_EQ(records[3].tier_row, 9u);
  // One sum checks four fields at once: the record starts with no instances and with zero offsets.
  EXPECT_EQ(records[3].instance_count + records[3].first_index + records[3].first_visible + records[3].node, 0u);
}

TEST(QuadUniformOf, CopiesTheKindsAtlasSphereAndColourWithItsLevels) {
  assets::QuadKind k = kind(0, 1, true);
  k.views_per_side = 8;
  k.cell_size = 128;
  k.centre = vey_shader_common::vec3(1.0f, 2.0f, 3.0f);
  k.radius = 4.5f;
  k.mean_colour = vey_shader_common::vec3(0.25f, 0.5f, 0.75f);
  // The record index comes from the caller, while the level count is worked out from the cell
  // size: 128, 64, 32, 16 and 8 are five levels.
  const auto u = quad_uniform(k, 12);
  EXPECT_EQ(u.draw_record, 12u);
  EXPECT_EQ(u.views_per_side, 8u);
  EXPECT_EQ(u.cell_size, 128u);
  EXPECT_EQ(u.mip_levels, 5u);
  EXPECT_EQ(u.centre.z, 3.0f);
  EXPECT_EQ(u.radius, 4.5f);
  EXPECT_EQ(u.mean_colour.y, 0.5f);
  EXPECT_EQ(u.reserved, 0u);
}

}  // namespace
}  // namespace vey_render::impostor
