// Hologram draws: one per part of the class's coarsest mesh, with its model pose, size and index
// range; requests without an installed kind or a target in the scene draw nothing; the draws are
// sorted by kind with list order kept inside a kind.
#include "vey-render/src/overlay/hologram/hologram.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "vey-render/tests/support/overlay_targets.hpp"

namespace vey_render::overlay::hologram {
namespace {

assets::DrawSlot part(scene::KindId kind, std::uint32_t tier, std::uint32_t first, std::uint32_t count,
                      std::uint16_t node) {
  return assets::DrawSlot{false, false, 0, kind, tier, 0, first, count, node};
}

TEST(HologramDraws, OneDrawAPartOfTheCoarsestMeshSortedByKind) {
  overlay_testing::FixtureScene scene;
  scene.ships = {{101, 3}};
  scene.class_kinds = {{7, 1}, {3, 0}, {5, 9}};  // class 5's kind is not installed
  scene.ship_rows = 4;
  std::vector<vey_shader_common::KindRow> kinds(2);
  kinds[0].radius = 10.0f;
  kinds[0].first_pose = 0;
  kinds[0].mesh_tiers = 1;
  kinds[1].radius = 40.0f;
  kinds[1].first_pose = 5;
  kinds[1].mesh_tiers = 2;
  // Kind 1's finer tier has two parts and its coarsest three; kind 0 has one tier of one part.
  const std::vector<assets::DrawSlot> parts{
      part(0, 0, 0, 36, 0),   part(1, 0, 36, 300, 0), part(1, 0, 336, 90, 1),
      part(1, 1, 426, 24, 0), part(1, 1, 450, 12, 2), part(1, 1, 462, 6, 3),
  };
  const Style look{0x4DFFD4A9u, 1.0f, false, true};
  Overlays overlays;
  overlays.entries = {
      {target::Ship{*ShipId::make(101)}, entry::Hologram{7, {0.0f, 0.6f, 0.0f, 0.8f}, look}},
      {target::Fixed{{1, 2, 3}}, entry::Hologram{3, {0, 0, 0, 1}, look}},
      {target::Fixed{{1, 2, 3}}, entry::Hologram{5, {0, 0, 0, 1}, look}},          // no installed kind
      {target::Fixed{{1, 2, 3}}, entry::Hologram{8, {0, 0, 0, 1}, look}},          // no kind at all
      {target::Ship{*ShipId::make(103)}, entry::Hologram{7, {0, 0, 0, 1}, look}},  // not in the scene
      {target::Fixed{{4, 5, 6}}, entry::Hologram{7, {0, 0, 0, 1}, look}},
      {target::Fixed{{4, 5, 6}}, entry::Halo{look}},
  };
  std::vector<HologramDraw> draws;
  hologram_draws(overlays, scene.targets(), scene.ship_rows, {kinds, parts}, draws);

  struct Want {
    scene::KindId kind;
    std::uint32_t anchor_kind, model_pose, first, count;
  };
  const std::vector<Want> want{
      {0, 2, 0, 0, 36},                                        // the second request, kind 0 first
      {1, 1, 5, 426, 24}, {1, 1, 7, 450, 12}, {1, 1, 8, 462, 6},  // the first request's three parts
      {1, 2, 5, 426, 24}, {1, 2, 7, 450, 12}, {1, 2, 8, 462, 6},  // then the last one's
  };
  ASSERT_EQ(draws.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const HologramDraw& d = draws[i];
    EXPECT_EQ(d.kind, want[i].kind) << i;
    EXPECT_EQ(d.row.anchor.words[0], want[i].anchor_kind) << i;
    EXPECT_EQ(d.row.model_pose, want[i].model_pose) << i;
    EXPECT_EQ(d.first_instance, want[i].first) << i;
    EXPECT_EQ(d.instance_count, want[i].count) << i;
    EXPECT_EQ(d.row.size, 2.0f * kinds[d.kind].radius) << i;
    EXPECT_EQ(d.row.style.word_1, look.colour) << i;
    EXPECT_EQ(d.row.style.word_2, 2u) << i;
  }
  EXPECT_EQ(draws[1].row.anchor.words[1], 3u) << "the ship's row";
  EXPECT_EQ(draws[1].row.orientation[1], 0.6f);
  EXPECT_EQ(draws[1].row.orientation[3], 0.8f);
  EXPECT_EQ(draws[4].row.anchor.signed_words[0], 4);
}

}  // namespace
}  // namespace vey_render::overlay::hologram
