// The mesh pass on the device: installs and the buffers they build, the rock material's order of
// arrival, and what `draw` records, read through the layer's command log.
#include "vey-render/src/mesh/pass.hpp"

#include "vey-render/tests/support/mesh_pass.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "vey-asset/tests/forge/mesh_writer.hpp"
#include "vey-asset/tests/forge/small_kinds_writer.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/src/pass/targets.hpp"
#include "vey-render/tests/support/gpu_test.hpp"
#include "vey-render/tests/support/storage_copy.hpp"
#include "vey_render_test_shaders.hpp"

namespace vey_render::mesh {
namespace {

using namespace testing_mesh;

TEST_F(MeshPassTest, MakeQueuesEightRequiredJobsAndStartsWithOneZeroRecordOfEach) {
  ASSERT_EQ(jobs_.size(), kPipelineCount + 2);
  for (std::size_t i = 0; i < kPipelineCount; ++i) EXPECT_EQ(jobs_[i].label, kPipelines[i].label);
  EXPECT_EQ(jobs_[kPipelineCount].label, "quads");
  EXPECT_EQ(jobs_[kPipelineCount + 1].label, "dot");
  for (const auto& job : jobs_) EXPECT_FALSE(job.optional) << job.label;
  EXPECT_EQ(pass_->stride(), 256u) << "16 bytes rounded up to the requested offset alignment";
  EXPECT_EQ(pass_->visible().size(), 48u);
  EXPECT_EQ(table<std::uint32_t>(pass_->draws()), std::vector<std::uint32_t>(8, 0));
  EXPECT_EQ(pass_->uniforms().size(), 256u);
  // The fallback kind alone; the empty tables hold one zeroed row.
  EXPECT_EQ(pass_->kind_buffers().kinds.size(), 64u);
  EXPECT_EQ(pass_->kind_buffers().groups.size(), 16u);
  EXPECT_EQ(pass_->kind_buffers().engines.size(), 32u);
}

TEST_F(MeshPassTest, ARockKindWaitsForTheRockMaterialAndThenJoinsTheRockOrder) {
  const auto refused = pass_->install(context(), name("rock-a"), files(box(std::nullopt)));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (InstallError{InstallError::RockMaterialMissing{}}));
  EXPECT_TRUE(pass_->assets().slots().empty());
  EXPECT_EQ(pass_->assets().install_number(), 0u) << "nothing was staged";

  ASSERT_TRUE(pass_->set_rock_material(context(), rocks()));
  EXPECT_TRUE(pass_->rock_material().is_set());
  EXPECT_EQ(install("hull", box(MaterialSpec{})), 0u);
  EXPECT_EQ(install("rock-a", box(std::nullopt)), 1u);
  ASSERT_EQ(pass_->rock_order().size(), 1u);
  EXPECT_EQ(pass_->rock_order()[0].first, 1u);
}

TEST_F(MeshPassTest, InstallWritesEachSlotsRecordUniformAndTheKindTables) {
  ASSERT_TRUE(pass_->set_rock_material(context(), rocks()));
  install("hull", box(MaterialSpec{}));
  install("rock-a", box(std::nullopt));
  install("tiered", tiered_box());
  const auto& slots = pass_->assets().slots();
  ASSERT_EQ(slots.size(), 5u);  // one, one, then three tiers

  const auto records = table<vey_shader_common::MeshDraw>(pass_->draws());
  ASSERT_EQ(records.size(), slots.size() + 3) << "then one dot per kind";
  const auto got = uniforms(static_cast<std::uint32_t>(slots.size()));
  for (std::uint32_t i = 0; i < slots.size(); ++i) {
    SCOPED_TRACE(i);
    const DrawSlot& s = slots[i];
    const auto& r = records[i];
    EXPECT_EQ((std::array{r.index_count, r.instance_count, r.first_index, static_cast<std::uint32_t>(r.base_vertex),
                          r.first_instance, r.first_visible, r.tier_row, r.node}),
              (std::array<std::uint32_t, 8>{s.index_count, 0, s.first_index, 0, 0, 0, s.tier_row, s.node}));
    EXPECT_EQ(got[i], (std::array<std::uint32_t, 4>{i, s.rock ? kNone : s.material, 0, 0}));
  }
  EXPECT_EQ(records[4].index_count, 6u);
  EXPECT_EQ(got[1][1], kNone) << "the rock slot names no material";

  // The dots: six indices and the kind's last tier row, zero elsewhere.
  const auto& tables = pass_->kind_tables();
  for (std::uint32_t kind = 0; kind < 3; ++kind) {
    const auto& r = records[slots.size() + kind];
    const auto& row = tables.kinds[kind];
    EXPECT_EQ((std::array{r.index_count, r.instance_count, r.first_index, static_cast<std::uint32_t>(r.base_vertex),
                          r.first_instance, r.first_visible, r.tier_row, r.node}),
              (std::array<std::uint32_t, 8>{6, 0, 0, 0, 0, 0, row.first_tier + row.tier_count - 1, 0}))
        << kind;
  }

  const auto kinds = table<vey_shader_common::KindRow>(pass_->kind_buffers().kinds.get());
  ASSERT_EQ(kinds.size(), tables.kinds.size());
  EXPECT_EQ(std::memcmp(kinds.data(), tables.kinds.data(), kinds.size() * sizeof(kinds[0])), 0);
  const auto tiers = table<vey_shader_common::TierRow>(pass_->kind_buffers().tiers.get());
  ASSERT_EQ(tiers.size(), tables.tiers.size());
  EXPECT_EQ(std::memcmp(tiers.data(), tables.tiers.data(), tiers.size() * sizeof(tiers[0])), 0);
}

TEST_F(MeshPassTest, ARefusedRockMaterialKeepsThePreviousOne) {
  ASSERT_TRUE(pass_->set_rock_material(context(), rocks()));
  const auto counted = memory_->counted(memory::Subsystem::Textures);
  constexpr vk::MemoryFigures kNothingFits{256ull << 20, 0};
  // The base colour, the normal map, then "rock params".
  for (const std::uint64_t after : {0, 1, 2}) {
    vk::testing::fake_memory_figures(*device_, kNothingFits, after);
    const auto refused = pass_->set_rock_material(context(), rocks());
    vk::testing::real_memory_figures(*device_);
    ASSERT_FALSE(refused) << after;
    EXPECT_EQ(refused.error().subsystem, memory::Subsystem::Textures);
    EXPECT_TRUE(pass_->rock_material().is_set());
    EXPECT_EQ(memory_->counted(memory::Subsystem::Textures), counted) << after;
  }
  EXPECT_EQ(install("rock-a", box(std::nullopt)), 0u) << "the previous material serves";
}

// Every resource of an install, refused in turn: the install fails with that refusal and the pass
// keeps drawing what it had; the first install that gets them all commits.
TEST_F(MeshPassTest, ARefusedInstallKeepsTheCommittedStateAtEveryStep) {
  install("hull", box(MaterialSpec{}));
  const vk::Buffer draws = pass_->draws();
  const vk::Buffer kinds = pass_->kind_buffers().kinds.get();
  const auto counted = memory_->counted(memory::Subsystem::Mesh);
  constexpr vk::MemoryFigures kNothingFits{256ull << 20, 0};
  std::uint64_t after = 0;
  for (;; ++after) {
    vk::testing::fake_memory_figures(*device_, kNothingFits, after);
    auto result = pass_->install(context(), name("tiered"), files(tiered_box()));
    vk::testing::real_memory_figures(*device_);
    if (result) break;
    SCOPED_TRACE(after);
    ASSERT_TRUE(std::holds_alternative<InstallError::OutOfBudget>(result.error().error));
    EXPECT_EQ(pass_->assets().slots().size(), 1u);
    EXPECT_EQ(pass_->assets().install_number(), 1u);
    EXPECT_TRUE(pass_->draws() == draws);
    EXPECT_TRUE(pass_->kind_buffers().kinds.get() == kinds);
    EXPECT_EQ(memory_->counted(memory::Subsystem::Mesh), counted) << "nothing of the refused install is left";
  }
  // Vertices, indices, the material rows, the quad uniforms, the draw records, the uniforms and
  // the seven tables.
  EXPECT_EQ(after, 13u);
  EXPECT_EQ(pass_->assets().slots().size(), 4u);
}

// Rocks: rock_depth then rock_colour; own slots skip them; caps only for the near kinds, never for
// double-sided slots; state set only when it changes.
TEST_F(MeshPassTest, DrawRecordsTheFiveGroupsInOrderSettingStateOnlyOnChange) {
  ASSERT_TRUE(pass_->set_rock_material(context(), rocks()));
  install("hull", box(MaterialSpec{}));                          // slot 0, kind 0
  install("rock-a", box(std::nullopt));                          // slot 1, kind 1
  install("sail", box(MaterialSpec{.double_sided = true}));      // slot 2, kind 2
  install("hull-b", box(MaterialSpec{}));                        // slot 3, kind 3
  build_all();

  EXPECT_THAT(draw(1, {0, 1, 2}),
              ElementsAre(  // the rocks' depth: kind 1's buffers, the pipeline, group 0 once, then 3, 2, 1
                  "push_debug_group Scene/rock_depth", "set_vertex_buffer 0", "set_index_buffer", "set_pipeline",
                  "set_bind_group 0", "set_bind_group 3", "set_bind_group 2", "set_bind_group 1 256",
                  "draw_indexed_indirect 32", "pop_debug_group",
                  // own slots: hull, sail (double-sided: its own pipeline), hull-b (back to "mesh")
                  "push_debug_group Scene/own_slots", "set_vertex_buffer 0", "set_index_buffer", "set_pipeline",
                  "set_bind_group 1 0", "draw_indexed_indirect 0", "set_vertex_buffer 0", "set_index_buffer",
                  "set_pipeline", "set_bind_group 1 512", "draw_indexed_indirect 64", "set_vertex_buffer 0",
                  "set_index_buffer", "set_pipeline", "set_bind_group 1 768", "draw_indexed_indirect 96",
                  "pop_debug_group",
                  // the rocks' colour: group 3 is still set
                  "push_debug_group Scene/rock_colour", "set_vertex_buffer 0", "set_index_buffer", "set_pipeline",
                  "set_bind_group 1 256", "draw_indexed_indirect 32", "pop_debug_group",
                  // caps of kinds 0 and 1; the double-sided kind 2 gets none, kind 3 is not near
                  "push_debug_group Scene/caps", "set_vertex_buffer 0", "set_index_buffer", "set_pipeline",
                  "set_bind_group 1 0", "draw_indexed_indirect 0", "set_vertex_buffer 0", "set_index_buffer",
                  "set_pipeline", "set_bind_group 1 256", "draw_indexed_indirect 32", "pop_debug_group",
                  "push_debug_group Scene/impostors", "pop_debug_group"));

  // No near kinds: no caps.
  const auto far = draw(1);
  EXPECT_EQ(std::ranges::count(far, "push_debug_group Scene/caps"), 0);
  EXPECT_EQ(far.back(), "pop_debug_group");
  EXPECT_EQ(far[far.size() - 2], "push_debug_group Scene/impostors");
}

TEST_F(MeshPassTest, OnlyImpostorsAreDrawnUntilTheFourMainPipelinesAndASlotExist) {
  const std::vector<std::string> impostors_only{"push_debug_group Scene/impostors", "pop_debug_group"};
  build_all();
  EXPECT_EQ(draw(2, {0}), impostors_only) << "no slot";

  install("hull", box(MaterialSpec{}));
  jobs_.clear();
  auto fresh = MeshPass::make(context(), jobs_);
  ASSERT_TRUE(fresh.has_value());
  pass_.emplace(std::move(*fresh));
  const auto& b = view_buffers_;
  view_.emplace(*pass_->open_view(context(), {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]}));
  install("hull", box(MaterialSpec{}));
  build({PipelineId::Mesh, PipelineId::MeshDoubleSided, PipelineId::RockDepth, PipelineId::Cap, PipelineId::RockCap});
  EXPECT_EQ(draw(2, {0}), impostors_only) << "\"mesh rock\" is not built";
  build({PipelineId::Rock});
  EXPECT_EQ(std::ranges::count(draw(2, {0}), "draw_indexed_indirect 0"), 2) << "its own slot and its cap";
}

// A kind is drawn only at its drawn tier and coarser; while a finer tier was just uploaded the
// tier before it still bounds what is drawn.
TEST_F(MeshPassTest, SlotsFinerThanTheDrawnTierAreSkippedAndARefinedKindKeepsItsPreviousTier) {
  install("tiered", tiered_box());  // resident at its coarsest tier, 2
  build_all();
  const auto drawn = [&](std::uint32_t anisotropy) {
    std::vector<std::string> draws;
    for (const auto& line : draw(anisotropy)) {
      if (line.starts_with("draw_indexed_indirect")) draws.push_back(line);
    }
    return draws;
  };
  EXPECT_THAT(drawn(0), ElementsAre("draw_indexed_indirect 64"));

  pass_->take_demand({{0}, 1});
  ASSERT_TRUE(pass_->prepare(context(), quality::Level{3}));
  ASSERT_EQ(pass_->assets().installed()[0].residency.state, assets::ResidencyState::Refined);
  EXPECT_THAT(drawn(0), ElementsAre("draw_indexed_indirect 64")) << "the previous tier still bounds it";
  ASSERT_TRUE(pass_->prepare(context(), quality::Level{3}));
  EXPECT_THAT(drawn(0), ElementsAre("draw_indexed_indirect 0", "draw_indexed_indirect 32", "draw_indexed_indirect 64"));

  // Anisotropy 3: group 3 for tiers 0 and 1, group 1 for tier 2, so group 2 is set twice; 0: once.
  const auto material_sets = [&](std::uint32_t anisotropy) {
    return std::ranges::count(draw(anisotropy), "set_bind_group 2");
  };
  EXPECT_EQ(material_sets(3), 2);
  EXPECT_EQ(material_sets(0), 1);
}

// The file's lengths (1 m and 0.5 m here) in steps of 1/128 m, and the albedo scale.
TEST(RockParams, TakeTheFilesFirstTwoLengthsAndTheAlbedoScale) {
  const auto params = rock::params_of(rocks());
  EXPECT_EQ(params.length_a, 128);
  EXPECT_EQ(params.length_b, 64);
  EXPECT_EQ(params.reserved, 0u);
  EXPECT_EQ(params.value, 0.85f);
}

TEST(MaterialGroup, FineTiersTakeTheLevelAndCoarseTiersAtMostTheSecondGroup) {
  struct Case {
    std::uint32_t anisotropy, tier, group;
  };
  for (const Case c : {Case{3, 0, 3}, Case{3, 1, 3}, Case{3, 2, 1}, Case{2, 1, 2}, Case{2, 5, 1}, Case{1, 0, 1},
                       Case{0, 0, 0}, Case{0, 4, 0}, Case{7, 0, 3}}) {
    EXPECT_EQ(material_group(c.anisotropy, c.tier), c.group) << c.anisotropy << " " << c.tier;
  }
}

// Each skip rule alone, against a slot that is drawn.
TEST_F(MeshPassTest, EachSkipRuleSkipsItsSlot) {
  ASSERT_TRUE(pass_->set_rock_material(context(), rocks()));
  install("tiered", tiered_box());
  install("rock-a", box(std::nullopt));
  const auto groups = pass_->assets().materials().groups();
  const DrawSlot coarse = pass_->assets().slots()[2];
  const DrawSlot rock = pass_->assets().slots()[3];
  ASSERT_EQ(coarse.tier, 2u);
  ASSERT_TRUE(rock.rock);
  vk::BindGroup none;
  const auto source = [&](std::span<const vk::BindGroup> material_groups, const vk::BindGroup* rock_group) {
    return DrawSource{pass_->assets().installed(), material_groups, rock_group, none, none, pass_->draws(), 256};
  };
  const auto with_rock = source(groups, pass_->rock_material().group());
  const std::uint32_t past_32_bits = std::numeric_limits<std::uint32_t>::max() / 256 + 1;

  EXPECT_TRUE(drawable(with_rock, 2, coarse, 3));
  EXPECT_TRUE(drawable(with_rock, past_32_bits - 1, coarse, 3));
  EXPECT_TRUE(drawable(with_rock, 3, rock, 3));
  DrawSlot unknown = coarse;
  unknown.kind = 2;
  EXPECT_FALSE(drawable(with_rock, 2, unknown, 3)) << "a kind past the installed ones";
  EXPECT_FALSE(drawable(with_rock, 0, pass_->assets().slots()[0], 3)) << "tier 0, finer than the drawn tier 2";
  EXPECT_FALSE(drawable(with_rock, past_32_bits, coarse, 3)) << "the offset leaves 32 bits";
  EXPECT_FALSE(drawable(source(groups.first(1), pass_->rock_material().group()), 2, coarse, 3))
      << "material group 1 of one";
  EXPECT_TRUE(drawable(source(groups.first(1), pass_->rock_material().group()), 2, coarse, 0));
  EXPECT_FALSE(drawable(source(groups, nullptr), 3, rock, 3)) << "a rock slot without the rock material";
  EXPECT_TRUE(drawable(source(groups, nullptr), 2, coarse, 3));
}

TEST_F(MeshPassTest, TheDemandFlagIsSetWhenANonRockSlotHasTheDemandedTier) {
  ASSERT_TRUE(pass_->set_rock_material(context(), rocks()));
  install("tiered", tiered_box());       // slots of tiers 0, 1, 2
  install("rock-a", box(std::nullopt));  // a rock slot of tier 0
  pass_->take_demand({{1, kNone}, 2});
  EXPECT_TRUE(pass_->demand_unmet());
  pass_->take_demand({{kNone, 0}, 2});
  EXPECT_FALSE(pass_->demand_unmet()) << "only the rock slot has tier 0 of kind 1";
  pass_->take_demand({{5}, 2});
  EXPECT_FALSE(pass_->demand_unmet()) << "no slot of tier 5";
  EXPECT_TRUE(pass_->assets().installed()[0].reported);
  EXPECT_TRUE(pass_->assets().installed()[1].reported);
}

// Settled: every kind reported by a read-back of its own install or a later one, no demand waiting
// for the step and no tier change under way. The frame reports it as residency 2, and the first
// picture waits for it.
TEST_F(MeshPassTest, ResidencySettlesOnceEveryKindIsReportedAndItsTierChangeIsDone) {
  EXPECT_TRUE(pass_->residency_settled()) << "no kind installed";
  install("tiered", tiered_box());  // install number 1, resident at its coarsest tier, 2
  install("box", box(MaterialSpec{}));  // install number 2
  EXPECT_FALSE(pass_->residency_settled()) << "no read-back yet";
  pass_->take_demand({{kNone, kNone}, 1});
  EXPECT_FALSE(pass_->residency_settled()) << "a read-back of the first install only reports the first kind";
  pass_->take_demand({{kNone, kNone}, 2});
  EXPECT_TRUE(pass_->residency_settled());

  struct Step {
    const char* what;
    bool demand;  // the tiered kind asked for tier 0 before the step
    bool prepare;
    bool settled;
  };
  const Step steps[] = {
      {"a finer demand waits for the step", true, false, false},
      {"the step uploads the finer tier: refined", false, true, false},
      {"the next step draws it: steady", false, true, true},
      {"the same tier asked again changes nothing", true, true, true},
  };
  for (const Step& step : steps) {
    if (step.demand) pass_->take_demand({{0, kNone}, 2});
    if (step.prepare) {
      ASSERT_TRUE(pass_->prepare(context(), quality::Level{3})) << step.what;
    }
    EXPECT_EQ(pass_->residency_settled(), step.settled) << step.what;
  }
  EXPECT_EQ(pass_->assets().installed()[0].residency.resident, 0u);
}

// A hull box on the left and a rock box on the right, both turned to show three faces, placed as
// the cull pass would place them, lit by a sun behind the camera and a grey sky, drawn into a
// 64 × 64 four-sample target and resolved.
TEST_F(MeshPassTest, TheRockPrePassAndEqualDepthPassLeaveNoHoleAndTheHullIsItsMaterialsGrey) {
  constexpr std::uint32_t kSide = 64;
  ASSERT_TRUE(pass_->set_rock_material(context(), rocks()));
  install("hull", box(MaterialSpec{.look = {0.5f, 0.5f, 0.5f, 1, 0, 0, 0, 0, 0, 1}}));  // slot 0
  install("rock-a", box(std::nullopt));  // slot 1
  build_all();
  const float s = std::sin(0.35f) / std::sqrt(2.0f), c = std::cos(0.35f);
  const std::array rows{VisibleRow{{-1.7f, 0.0f, -7.0f}, 1.0f, {s, s, 0.0f, c}, {0, 0, 127, 0}},
                        VisibleRow{{1.7f, 0.0f, -7.0f}, 1.0f, {s, s, 0.0f, c}, {0, 0, 127, 0}}};
  place(rows, std::array{std::array{1u, 0u}, std::array{1u, 1u}});
  write_view_buffer(0, vey_shader_common::View::make({0, 0, 0}, {0, 0, 0, 1}, 0, 0.0f, 1.0f, float(kSide), float(kSide), 0.5f));
  write_view_buffer(1, vey_shader_common::sky::scene_light({0, 0, 1}, 0.01f, vey_shader_common::vec3(3000.0f),
                                                           {vey_shader_common::vec3(0.7f)}, 1.0f));
  write_view_buffer(2, 1.0f);  // sky brightness
  const Image image = render(kSide, kSide, "hull-and-rock.png");
  const auto lit = [](const Rgb& p) { return p[0] + p[1] + p[2] > 0.0f; };

  // Both convex boxes show as solid shapes: along every row and column of each half, the lit
  // pixels run without a gap (a hole of the equal-depth pass would leave the clear colour).
  std::array<std::uint32_t, 2> counts{};
  for (std::uint32_t side = 0; side < 2; ++side) {
    for (std::uint32_t line = 0; line < kSide; ++line) {
      for (const bool rows_first : {true, false}) {
        std::optional<std::uint32_t> first, last;
        for (std::uint32_t i = 0; i < kSide / 2; ++i) {
          const std::uint32_t x = rows_first ? side * kSide / 2 + i : side * kSide / 2 + line % (kSide / 2);
          const std::uint32_t y = rows_first ? line : i;
          if (!rows_first && line >= kSide / 2) break;
          if (lit(image.at(x, y))) {
            if (!first) first = i;
            last = i;
          }
        }
        if (!first) continue;
        for (std::uint32_t i = *first; i <= *last; ++i) {
          const std::uint32_t x = rows_first ? side * kSide / 2 + i : side * kSide / 2 + line % (kSide / 2);
          const std::uint32_t y = rows_first ? line : i;
          EXPECT_TRUE(lit(image.at(x, y))) << "a hole at " << x << ", " << y;
        }
        if (rows_first) counts[side] += *last - *first + 1;
      }
    }
  }
  EXPECT_GT(counts[0], 150u) << "the hull";
  EXPECT_GT(counts[1], 150u) << "the rock";
  // The hull's material is grey under a white light, so its every pixel is; the rock's texture is not.
  const auto centre = image.at(kSide / 4, kSide / 2);
  EXPECT_GT(centre[0], 0.1f);
  EXPECT_NEAR(centre[0], centre[1], 1e-3f);
  EXPECT_NEAR(centre[0], centre[2], 1e-3f);
  EXPECT_TRUE(lit(image.at(3 * kSide / 4, kSide / 2)));
}

}  // namespace
}  // namespace vey_render::mesh
