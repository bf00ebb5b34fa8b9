// Kind installs on the device: kept and staged re-installs under the same KindId, the turret
// model rule, the texture slot budget, the textures and material rows the material binding reads,
// residency uploads, and refusals that leave the installed kinds as they were.
#include "vey-render/src/assets/assets.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "vey-asset/tests/forge/body_writer.hpp"
#include "vey-asset/tests/forge/ktx2_writer.hpp"
#include "vey-asset/tests/forge/mesh_writer.hpp"
#include "vey-asset/tests/forge/small_kinds_writer.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/gpu/assets/tiered_mesh.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey-render/tests/support/material_probe.hpp"

namespace vey_render::assets {
namespace {

namespace vk = vey_render::vk;
using vey_protocol::AssetName;

// The result is dereferenced with no check, so `text` must be a name that AssetName::make accepts.
AssetName name(std::string_view text) { return *AssetName::make(text); }

// Writes the spec to bytes and decodes them again, so the tests install what the decoder makes of
// a body. A failure is thrown because gtest's ASSERT macros only work in functions that return
// void.
std::shared_ptr<const vey_asset::body::BodyFile> body(const vey_asset::forge::BodySpec& spec) {
  auto decoded = vey_asset::body::BodyFile::decode(spec.write());
  if (!decoded) throw std::runtime_error("the test body did not decode");
  return std::make_shared<const vey_asset::body::BodyFile>(std::move(*decoded));
}

// The hash is taken over the written bytes, so a spec written the same way twice counts as the
// same mesh, and a changed field such as the radius as another. The empty optionals can be set on
// the result by tests that need a look or an impostor.
KindFiles files(const vey_asset::forge::MeshSpec& spec, std::shared_ptr<const vey_asset::body::BodyFile> b = nullptr) {
  const auto bytes = spec.write();
  auto decoded = vey_asset::mesh::MeshFile::decode(bytes);
  if (!decoded) throw std::runtime_error("the test mesh did not decode");
  return {std::move(b), std::nullopt, ContentHash::of(bytes),
          std::make_shared<const vey_asset::mesh::MeshFile>(std::move(*decoded)), std::nullopt};
}

// A body with one engine; tests see it as an `engine_count` of 1 in the kind's effects row.
vey_asset::forge::BodySpec engined() {
  vey_asset::forge::BodySpec spec;
  spec.engines.push_back({.frame = {{-1, 0, 0}, {0, 0, 1, 0}}, .size = 0.5f});
  return spec;
}

// Fixture for the install tests. `memory_` counts what the device's allocations take, so equal
// totals before and after a refusal show that nothing allocated on the way was kept.
class AssetsTest : public vk::test::GpuMemoryTest {
 protected:

  // Turns a refusal into an exception; the test that expects refusals calls Assets::make itself.
  Assets make() {
    auto made = Assets::make(context());
    if (!made) throw std::runtime_error("the assets could not be made");
    return std::move(*made);
  }

  // Stages and commits in one go, whether the stage came out Kept or Staged, and returns the
  // KindId of the commit. Tests that look at the state between the two steps, or expect a refusal,
  // call `stage` themselves.
  KindId install(Assets& assets, std::string_view n, KindFiles f) {
    auto stage = assets.stage(context(), name(n), std::move(f));
    if (!stage) throw std::runtime_error("the install failed");
    return std::visit([](auto& s) { return s.commit(); }, *stage);
  }

  // The first `count` "materials" rows as the mesh programs read them through the bind groups.
  std::vector<vey_shader_common::Material> rows(const Assets& assets, std::uint32_t count) {
    // The probe counts in 32-bit words: a 64-byte row is 16 words, so four rows ask for 64.
    constexpr std::uint32_t kRowWords = sizeof(vey_shader_common::Material) / 4;
    // The rows are read by a dispatch through the material bind groups and not by copying the
    // buffer, so a bind group still pointing at an old buffer would show up here.
    const auto probed = material::probing::dispatch_probe(*device_, assets.materials(), 0, 0, 0, 1, 1, 0,
                                                           count * kRowWords);
    const auto words = read_words(probed.rows, std::uint64_t{count} * kRowWords);
    std::vector<vey_shader_common::Material> held(count);
    // The words are copied over the rows byte for byte, so Material must have the layout the GPU
    // reads. The cast to void* tells the compiler that the raw write over a class type is meant.
    std::memcpy(static_cast<void*>(held.data()), words.data(), held.size() * sizeof(vey_shader_common::Material));
    return held;
  }

};

// Follows one kind through three re-installs. The KindId stays 1 throughout, while the install
// number rises only when the mesh is staged again.
TEST_F(AssetsTest, ReinstallsKeepTheKindIdKeptWhenTheFilesMatchStagedWhenTheMeshChanged) {
  Assets assets = make();
  const auto box = vey_asset::forge::MeshSpec::box();
  EXPECT_EQ(install(assets, "rock", files(box)), 0u);
  EXPECT_EQ(install(assets, "frigate", files(box, body(engined()))), 1u);
  EXPECT_EQ(assets.install_number(), 2u);
  // Two kinds and the fallback row, which comes after them.
  EXPECT_EQ(assets.tables().kinds.size(), 3u);
  const auto tables_before = assets.tables().effects[1].engine_count;
  // The rows are indexed by KindId, so effects[1] is the frigate's, with the single engine of its
  // body.
  EXPECT_EQ(tables_before, 1u);

  // The same files: kept, no tables.
  auto same = assets.stage(context(), name("frigate"), files(box, body(engined())));
  ASSERT_TRUE(same.has_value());
  ASSERT_TRUE(std::holds_alternative<Kept>(*same));
  // No tables means that the commit has none to replace.
  EXPECT_FALSE(std::get<Kept>(*same).tables().has_value());
  EXPECT_EQ(std::get<Kept>(*same).commit(), 1u);

  // A changed body: kept, with tables.
  auto two_engines = engined();
  // push_back of the vector's own first element is well defined even when the vector has to grow.
  two_engines.engines.push_back(two_engines.engines.front());
  auto changed = assets.stage(context(), name("frigate"), files(box, body(two_engines)));
  // The assertion on the held alternative comes first because std::get throws on the wrong one.
  ASSERT_TRUE(changed.has_value() && std::holds_alternative<Kept>(*changed));
  ASSERT_TRUE(std::get<Kept>(*changed).tables().has_value());
  // The new tables are built at the stage and can be read from it; the live ones still say 1 until
  // the commit.
  EXPECT_EQ(std::get<Kept>(*changed).tables()->effects[1].engine_count, 2u);
  EXPECT_EQ(assets.tables().effects[1].engine_count, 1u) << "nothing changes before the commit";
  EXPECT_EQ(std::get<Kept>(*changed).commit(), 1u);
  EXPECT_EQ(assets.tables().effects[1].engine_count, 2u);
  // Still 2: a kept re-install uploads no mesh and takes no install number.
  EXPECT_EQ(assets.install_number(), 2u);

  // A changed mesh: staged in place under the same KindId, one more install.
  auto bigger = box;
  // The radius is part of the written mesh, so the hash changes and the kind has to be staged.
  bigger.radius = 3.0f;
  auto staged = assets.stage(context(), name("frigate"), files(bigger, body(two_engines)));
  ASSERT_TRUE(staged.has_value() && std::holds_alternative<Staged>(*staged));
  EXPECT_EQ(std::get<Staged>(*staged).commit(), 1u);
  EXPECT_EQ(assets.installed().size(), 2u);
  EXPECT_EQ(assets.install_number(), 3u);
  // The kind carries the number of its latest install: 2 before this commit, 3 after it.
  EXPECT_EQ(assets.installed()[1].install_number, 3u);
  EXPECT_EQ(assets.tables().kinds[1].radius, 3.0f);
  EXPECT_EQ(assets.kind_named(name("frigate")), 1u);
  // Each kind's box draws its 36 indices at its one tier.
  ASSERT_EQ(assets.slots().size(), 2u);
  EXPECT_EQ(assets.slots()[1].kind, 1u);
  EXPECT_EQ(assets.slots()[1].tier_row, assets.tables().kinds[1].first_tier);
  // A box has 6 faces of 2 triangles, 3 indices each: 6 × 2 × 3 = 36.
  EXPECT_EQ(assets.slots()[1].index_count, 36u);
}

// A body names its turret's model, and staging looks that name up among the installed kinds, so
// the gun has to be installed before the hull.
TEST_F(AssetsTest, AHullWaitsForItsTurretKind) {
  Assets assets = make();
  vey_asset::forge::BodySpec armed;
  armed.turrets.push_back({.model = "gun"});
  const auto box = vey_asset::forge::MeshSpec::box();
  const auto refused = assets.stage(context(), name("frigate"), files(box, body(armed)));
  ASSERT_FALSE(refused.has_value());
  // The error carries the missing model's name, not the name of the hull being installed.
  EXPECT_EQ(refused.error(), (InstallError{InstallError::TurretModelMissing{name("gun")}}));
  EXPECT_EQ(assets.installed().size(), 0u);
  EXPECT_EQ(install(assets, "gun", files(vey_asset::forge::MeshSpec::sphere(3, 4, 0.5f))), 0u);
  EXPECT_EQ(install(assets, "frigate", files(box, body(armed))), 1u);
  // The hull's own kind, 1, is listed first, then the gun's kind, 0.
  EXPECT_EQ(assets.tables().groups_of(1), (std::vector<tables::Mounted>{{1, 1}, {0, 1}}));
}

// The bindings' own textures take slots 0 to 2, so 1021 textures bring the total to 1024 and leave
// no slot for another kind.
TEST_F(AssetsTest, TexturesMustFitTheSlotsTheOtherKindsLeave) {
  Assets assets = make();
  auto many = vey_asset::forge::MeshSpec::box();
  // Small one-level textures keep the memory low, as only their number matters here.
  many.textures.assign(1021, vey_asset::forge::plain_texture(vey_asset::forge::vk::kRgba8Srgb, 4, 4, 1));
  auto one = vey_asset::forge::MeshSpec::box();
  one.textures.assign(1, many.textures.front());
  EXPECT_EQ(install(assets, "many", files(many)), 0u);
  const auto refused = assets.stage(context(), name("one"), files(one));
  ASSERT_FALSE(refused.has_value());
  // The error gives the slots needed, 1, and the slots left, 0.
  EXPECT_EQ(refused.error(), (InstallError{InstallError::TextureSlots{1, 0}}));
  // Replacing the kind does not count its own textures.
  auto again = many;
  // The changed radius makes this a new mesh, so the install is staged again with its 1021
  // textures. If the kind's old textures still counted, no slot would be left and it would be
  // refused.
  again.radius = 4.0f;
  EXPECT_EQ(install(assets, "many", files(again)), 0u);
}

TEST_F(AssetsTest, ARefusedMeshUploadLeavesTheAssetsAsTheyWere) {
  Assets assets = make();
  const auto box = vey_asset::forge::MeshSpec::box();
  EXPECT_EQ(install(assets, "rock", files(box)), 0u);
  // Taken after "rock" is installed, so it is the level each refusal must come back to.
  const auto counted = memory_->total();
  constexpr std::uint64_t kGib = 1ull << 30;
  for (const std::uint64_t after : {0, 1}) {  // the vertex buffer, then the index buffer refused
    SCOPED_TRACE(after);
    // `after` is the number of allocations that still pass before the faked figures refuse one.
    vk::testing::fake_memory_figures(*device_, vk::MemoryFigures{kGib, kGib}, after);
    const auto refused = assets.stage(context(), name("frigate"), files(box, body(engined())));
    // The real figures come back before the first assertion, since a failing ASSERT leaves the
    // test at once and would leave the device with the faked ones.
    vk::testing::real_memory_figures(*device_);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(std::holds_alternative<InstallError::OutOfBudget>(refused.error().error));
    EXPECT_EQ(assets.installed().size(), 1u);
    EXPECT_EQ(assets.install_number(), 1u);
    EXPECT_EQ(assets.kind_named(name("frigate")), std::nullopt);
    // "rock" and the fallback row: the refused kind added none.
    EXPECT_EQ(assets.tables().kinds.size(), 2u);
    // The engined body must not leave a ribbon look behind under the refused name.
    EXPECT_EQ(assets.ribbons().look(name("frigate")), std::nullopt);
    EXPECT_EQ(memory_->total(), counted);
  }
  // A staged kind dropped without its commit releases its buffers.
  {
    auto dropped = assets.stage(context(), name("frigate"), files(box));
    ASSERT_TRUE(dropped.has_value());
    // The buffers are allocated by the stage and not by the commit, so the total has already risen
    // here.
    EXPECT_GT(memory_->total(), counted);
  }
  EXPECT_EQ(memory_->total(), counted);
  EXPECT_EQ(assets.installed().size(), 1u);
}

// The mesh is built directly, with no file bytes to hash, so the caller picks the hash. Different
// numbers make the same geometry count as different meshes.
KindFiles tiered(std::uint8_t hash) {
  return {nullptr, std::nullopt, ContentHash(ContentHash::Bytes{hash}),
          std::make_shared<const vey_asset::mesh::MeshFile>(testing::three_tiers()), std::nullopt};
}

// Tier 0 is the finest and 2 the coarsest. A step moves the buffers to the tier asked for, and the
// drawn tier follows one step later when refining.
TEST_F(AssetsTest, ResidencyStepsMoveTheMeshBuffersAndTheDrawnTier) {
  Assets assets = make();
  EXPECT_EQ(install(assets, "a", tiered(1)), 0u);
  EXPECT_EQ(assets.installed()[0].mesh_buffers.tier, 2u);  // installed at its coarsest
  EXPECT_EQ(assets.kind_rows()[0].drawn_tier, 2u);
  // Asked in the order 1, 0, 2, so the winning demand is neither the first nor the last.
  assets.ask(0, 1);
  assets.ask(0, 0);  // the finer demand wins
  assets.ask(0, 2);
  assets.ask(7, 0);  // no such kind
  ASSERT_TRUE(assets.step(context(), 3).has_value());
  EXPECT_EQ(assets.installed()[0].mesh_buffers.tier, 0u);
  EXPECT_EQ(assets.installed()[0].mesh_buffers.vertices.get().size(), 6u * 32);
  EXPECT_EQ(assets.kind_rows()[0].drawn_tier, 2u);  // refined: the old tier this frame
  // Nothing is asked before this second step; it only lets the drawn tier catch up with the
  // buffers.
  ASSERT_TRUE(assets.step(context(), 3).has_value());
  EXPECT_EQ(assets.kind_rows()[0].drawn_tier, 0u);
  EXPECT_EQ(assets.kind_rows()[1].drawn_tier, 0u);  // the fallback row unchanged
  EXPECT_EQ(assets.installed()[0].demand, std::nullopt);
}

TEST_F(AssetsTest, ARefusedResidencyUploadKeepsThatKindAndLeavesTheLaterOnesUnstepped) {
  Assets assets = make();
  EXPECT_EQ(install(assets, "a", tiered(1)), 0u);
  EXPECT_EQ(install(assets, "b", tiered(2)), 1u);
  // A copy, so the step cannot change it. It serves for both kinds, which were installed in the
  // same way and start from the same residency.
  const Residency before = assets.installed()[0].residency;
  const auto counted = memory_->total();
  assets.ask(0, 0);
  assets.ask(1, 0);
  constexpr std::uint64_t kGib = 1ull << 30;
  // With 0 allocations allowed, the first upload of kind 0 is refused, and the step ends there.
  vk::testing::fake_memory_figures(*device_, vk::MemoryFigures{kGib, kGib}, 0);
  const auto refused = assets.step(context(), 3);
  vk::testing::real_memory_figures(*device_);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().subsystem, memory::Subsystem::Mesh);
  EXPECT_EQ(assets.installed()[0].residency, before);
  EXPECT_EQ(assets.installed()[0].mesh_buffers.tier, 2u);
  EXPECT_EQ(assets.installed()[0].demand, std::nullopt) << "its demand is spent";
  // The demand is still held, so it has not been lost with the failed step.
  EXPECT_EQ(assets.installed()[1].demand, 0u) << "the later kind was not stepped";
  EXPECT_EQ(assets.installed()[1].residency, before);
  EXPECT_EQ(memory_->total(), counted);
}

constexpr std::uint64_t kGib = 1ull << 30;

// Three tiers over one vertex prefix, two materials (the first with a base colour and an emissive
// texture), a 64 × 64 texture of 7 levels and a 16 × 16 one of 5: the first is cut to its 16 × 16
// level at the coarsest tier, the second never.
KindFiles textured(std::uint8_t hash) {
  auto spec = vey_asset::forge::MeshSpec::sphere(3, 4, 5.0f);
  // A copy and not a reference, because the next statement replaces the tiers it comes from.
  const auto full = spec.tiers.front();
  // The tiers share the same geometry, so a residency step differs mainly in the textures it
  // uploads.
  spec.tiers = {{1.0f, full.vertices, full.indices}, {0.5f, full.vertices, full.indices},
                {0.25f, full.vertices, full.indices}};
  // Each primitive needs one range for each tier; with equal geometry the first range serves for
  // the three.
  for (auto& p : spec.primitives) p.ranges = {p.ranges.front(), p.ranges.front(), p.ranges.front()};
  // The look lists the base colour (4 numbers), the emissive colour (3), its strength, then
  // metallic 0.7 and roughness 0.9. "glass" gives neither look nor textures and so takes the
  // defaults.
  spec.materials = {{.name = "paint",
                     .look = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.25f, 1.0f, 2.0f, 0.7f, 0.9f},
                     .base_colour = 0,
                     .emissive = 1},
                    {.name = "glass"}};
  // The order matters: the materials name these by index, 0 for the base colour and 1 for the
  // emissive texture.
  spec.textures = {vey_asset::forge::plain_texture(vey_asset::forge::vk::kRgba8Srgb, 64, 64, 7),
                   vey_asset::forge::plain_texture(vey_asset::forge::vk::kRgba8Srgb, 16, 16, 5)};
  auto f = files(spec);
  // Replaces the hash of the bytes, so textured(1) and textured(2) are different meshes with the
  // same content, while textured(2) made twice is the same mesh.
  f.mesh_hash = ContentHash(ContentHash::Bytes{hash});
  return f;
}

TEST_F(AssetsTest, MakeFailsWithTheMaterialBindingsRefusalAndKeepsNothing) {
  const auto counted = memory_->total();
  for (const std::uint64_t after : {0, 2, 3}) {  // a fallback texture, the flat normal, the rows
    SCOPED_TRACE(after);
    vk::testing::fake_memory_figures(*device_, vk::MemoryFigures{kGib, kGib}, after);
    // Called directly, since the fixture's make() would throw on the refusal.
    const auto refused = Assets::make(context());
    vk::testing::real_memory_figures(*device_);
    ASSERT_FALSE(refused.has_value());
    // The material rows are a buffer but are counted under Textures too, so the three cases give
    // the same subsystem.
    EXPECT_EQ(refused.error().subsystem, memory::Subsystem::Textures);
    EXPECT_EQ(memory_->total(), counted);
  }
  // Making the assets succeeds once the real figures are back, so the refusals left nothing in the
  // way.
  const Assets assets = make();
  EXPECT_TRUE(assets.installed().empty());
  EXPECT_EQ(assets.install_number(), 0u);
}

TEST_F(AssetsTest, StagedTexturesTakeTheFirstTiersWindowAndEveryRefusalLeavesTheAssetsAsTheyWere) {
  Assets assets = make();
  EXPECT_EQ(install(assets, "a", textured(1)), 0u);
  const auto& made = assets.installed()[0].textures;
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].size, (pass::Size{16, 16}));  // two levels left out at tier 2
  // 64 × 64 has 7 levels; leaving out 64 and 32 starts the texture at 16 with 7 − 2 = 5 levels.
  EXPECT_EQ(made[0].texture.get().descriptor().mip_level_count, 5u);
  EXPECT_EQ(made[1].size, (pass::Size{16, 16}));
  EXPECT_EQ(made[1].texture.get().descriptor().mip_level_count, 5u);

  const auto counted = memory_->total();
  // The buffer's handle, kept to tell a replaced rows buffer from one left in place.
  const vk::Buffer rows = assets.materials().rows().get();
  // The vertices, the indices, each texture, the rows buffer.
  const std::array<memory::Subsystem, 5> refused_accounts{memory::Subsystem::Mesh, memory::Subsystem::Mesh,
                                                          memory::Subsystem::Textures, memory::Subsystem::Textures,
                                                          memory::Subsystem::Textures};
  // `after` is both the number of allocations that pass and the index of the refused one: at 4 the
  // two mesh buffers and two textures pass and the rows buffer is refused.
  for (std::uint64_t after = 0; after < refused_accounts.size(); ++after) {
    SCOPED_TRACE(after);
    vk::testing::fake_memory_figures(*device_, vk::MemoryFigures{kGib, kGib}, after);
    const auto refused = assets.stage(context(), name("b"), textured(2));
    vk::testing::real_memory_figures(*device_);
    ASSERT_FALSE(refused.has_value());
    const auto* budget = std::get_if<InstallError::OutOfBudget>(&refused.error().error);
    ASSERT_NE(budget, nullptr);
    EXPECT_EQ(budget->refused.subsystem, refused_accounts[after]);
    EXPECT_EQ(assets.installed().size(), 1u);
    EXPECT_EQ(assets.kind_named(name("b")), std::nullopt);
    // The same handle as before, so the refused stage has not swapped the live rows.
    EXPECT_EQ(assets.materials().rows().get(), rows);
    EXPECT_EQ(memory_->total(), counted);
  }
  EXPECT_EQ(install(assets, "b", textured(2)), 1u);
  // The rows grow from two to four, which takes a new buffer.
  EXPECT_NE(assets.materials().rows().get(), rows);
}

// Base colour, emissive, roughness, metallic and the four texture words of one row.
using RowWords = std::array<float, 9>;
using RowSlots = std::array<std::uint32_t, 4>;
// Roughness comes before metallic here, the other way round from a look's numbers.
RowWords words_of(const vey_shader_common::Material& m) {
  return {m.base_colour.x, m.base_colour.y, m.base_colour.z, m.base_colour.w, m.emissive.x, m.emissive.y,
          m.emissive.z, m.roughness, m.metallic};
}
// In the order base colour, normal, metallic-roughness, emissive; a material without textures
// reads {0, 2, 1, 0}, the fallback slots.
RowSlots slots_of(const vey_shader_common::Material& m) {
  return {m.base_colour_texture, m.normal_texture, m.metallic_roughness_texture, m.emissive_texture};
}

TEST_F(AssetsTest, TheMaterialsBufferHoldsEveryKindsRowsAndALookOnlyReinstallRewritesThem) {
  Assets assets = make();
  // No kind: the default row.
  const auto fallback = rows(assets, 1);
  // White, with no emission, roughness 1 and metallic 0.
  EXPECT_EQ(words_of(fallback[0]), (RowWords{1, 1, 1, 1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(slots_of(fallback[0]), (RowSlots{0, 2, 1, 0}));
  // One 64-byte row: the buffer holds the default row even when no kind is installed.
  EXPECT_EQ(assets.materials().rows().get().size(), 64u);

  EXPECT_EQ(install(assets, "a", files(vey_asset::forge::MeshSpec::box())), 0u);  // no materials
  EXPECT_EQ(install(assets, "b", textured(1)), 1u);
  EXPECT_EQ(install(assets, "c", textured(2)), 2u);
  // The forge's default look: emissive (0, 0.5, 1) at strength 2, metallic 0, roughness 1.
  const RowWords glass{0.5f, 0.5f, 0.5f, 1.0f, 0.0f, 1.0f, 2.0f, 1.0f, 0.0f};
  // "a" has no materials and adds no row, and the default row is gone: two rows for "b" and two
  // for "c".
  EXPECT_EQ(assets.materials().rows().get().size(), 4u * 64);
  auto held = rows(assets, 4);
  // The emissive factor is the emissive colour times its strength: (0.5, 0.25, 1) × 2.
  EXPECT_EQ(words_of(held[0]), (RowWords{0.1f, 0.2f, 0.3f, 0.4f, 1.0f, 0.5f, 2.0f, 0.9f, 0.7f}));
  EXPECT_EQ(slots_of(held[0]), (RowSlots{3, 2, 1, 4}));  // "b"'s textures from slot 3
  EXPECT_EQ(words_of(held[1]), glass);
  EXPECT_EQ(slots_of(held[1]), (RowSlots{0, 2, 1, 0}));
  EXPECT_EQ(slots_of(held[2]), (RowSlots{5, 2, 1, 6}));  // "c"'s after "b"'s two
  EXPECT_EQ(slots_of(held[3]), (RowSlots{0, 2, 1, 0}));

  // A new look for "c"'s paint: kept, the rows rewritten in place on the commit only.
  KindFiles relooked = textured(2);
  // The look is matched by material name. It lists only "paint", so "glass" keeps its own; the
  // last two numbers are metallic 0.25 and roughness 0.5.
  relooked.look = KindLook{std::nullopt, {{"paint", {{1, 1, 0, 1, 0, 0, 0, 0, 0.25f, 0.5f}}}}};
  auto kept = assets.stage(context(), name("c"), std::move(relooked));
  // The mesh hash is the one installed for "c", so no upload is needed and the stage is Kept.
  ASSERT_TRUE(kept.has_value() && std::holds_alternative<Kept>(*kept));
  EXPECT_FALSE(std::get<Kept>(*kept).tables().has_value());
  const vk::Buffer buffer = assets.materials().rows().get();
  // Read between the stage and the commit: the GPU must still see the old look.
  EXPECT_EQ(words_of(rows(assets, 4)[2]), words_of(held[2]));
  EXPECT_EQ(std::get<Kept>(*kept).commit(), 2u);
  // The number of rows is unchanged, so the buffer stays and the bind groups that point at it stay
  // valid.
  EXPECT_EQ(assets.materials().rows().get(), buffer);
  held = rows(assets, 4);
  EXPECT_EQ(words_of(held[2]), (RowWords{1, 1, 0, 1, 0, 0, 0, 0.5f, 0.25f}));
  // A look changes the factors only; the texture slots stay those of the mesh.
  EXPECT_EQ(slots_of(held[2]), (RowSlots{5, 2, 1, 6}));
  EXPECT_EQ(words_of(held[0]), (RowWords{0.1f, 0.2f, 0.3f, 0.4f, 1.0f, 0.5f, 2.0f, 0.9f, 0.7f}));
  EXPECT_EQ(words_of(held[3]), glass);
}

TEST_F(AssetsTest, AResidencyUploadReuploadsTheTexturesWhoseWindowChanges) {
  Assets assets = make();
  EXPECT_EQ(install(assets, "a", textured(1)), 0u);
  // Counted for the textures alone, so the new mesh buffers do not enter the comparison below.
  const auto textures_before = memory_->counted(memory::Subsystem::Textures);
  assets.ask(0, 0);
  ASSERT_TRUE(assets.step(context(), 3).has_value());
  const auto& now = assets.installed()[0];
  EXPECT_EQ(now.mesh_buffers.tier, 0u);
  EXPECT_EQ(now.textures[0].size, (pass::Size{64, 64}));
  EXPECT_EQ(now.textures[0].texture.get().descriptor().mip_level_count, 7u);
  EXPECT_EQ(now.textures[1].size, (pass::Size{16, 16}));
  // Only the first texture was made again: 64² + 32² texels of RGBA8 more.
  EXPECT_EQ(memory_->counted(memory::Subsystem::Textures), textures_before + (64 * 64 + 32 * 32) * 4);

  // The bind groups were rebuilt: slot 3 now samples the whole top level, sRGB-decoded.
  constexpr std::uint32_t kSide = 64;
  // Samples slot 3, the first kind texture, at 64 × 64 texels and asks for no material rows.
  const auto probed =
      material::probing::dispatch_probe(*device_, assets.materials(), 0, 3, 0, kSide, kSide, kSide * kSide, 0);
  // Each sampled texel comes back as four 32-bit floats, 16 bytes.
  const auto bytes = read(probed.sampled, 0, std::uint64_t{kSide} * kSide * 16);
  const auto& top = now.mesh->textures()[0].levels()[0];
  // The sRGB decoding curve, scaled back to 0 to 255: a stored 128 gives about 55. The sampler
  // returns linear values from an sRGB texture, so the file's bytes must be decoded before the
  // comparison.
  const auto decoded = [](std::uint8_t c) {
    const double v = c / 255.0;
    return 255.0 * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
  };
  for (std::uint32_t i = 0; i < kSide * kSide; ++i) {
    float texel[4];
    std::memcpy(texel, bytes.data() + std::size_t{i} * 16, sizeof texel);
    // Three channels only: alpha is stored linearly in an sRGB format and is compared undecoded,
    // with a tighter tolerance, below.
    for (std::size_t c = 0; c < 3; ++c) {
      ASSERT_NEAR(texel[c] * 255.0, decoded(top.span()[std::size_t{i} * 4 + c]), 1.0) << "texel " << i;
    }
    ASSERT_NEAR(texel[3] * 255.0, top.span()[std::size_t{i} * 4 + 3], 0.5) << "texel " << i;
  }
}

TEST_F(AssetsTest, ARefusedResidencyUploadKeepsTheOldBuffersAndTextures) {
  Assets assets = make();
  EXPECT_EQ(install(assets, "a", textured(1)), 0u);
  EXPECT_EQ(install(assets, "b", textured(2)), 1u);
  const auto counted = memory_->total();
  const Residency before = assets.installed()[0].residency;
  // The first kind's new buffers pass and its re-uploaded texture is refused: nothing of it moves.
  assets.ask(0, 0);
  assets.ask(1, 0);
  // The two mesh buffers pass and the third allocation, the texture, is refused.
  vk::testing::fake_memory_figures(*device_, vk::MemoryFigures{kGib, kGib}, 2);
  auto refused = assets.step(context(), 3);
  vk::testing::real_memory_figures(*device_);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().subsystem, memory::Subsystem::Textures);
  // The same checks hold for both kinds: the first was refused halfway, and the second was not
  // reached.
  for (const Installed& kind : assets.installed()) {
    EXPECT_EQ(kind.residency, before);
    EXPECT_EQ(kind.mesh_buffers.tier, 2u);
    EXPECT_EQ(kind.textures[0].size, (pass::Size{16, 16}));
  }
  // The first kind's two new mesh buffers had been allocated and must have been released again.
  EXPECT_EQ(memory_->total(), counted);

  // The first kind moves whole (two buffers, one texture); the second's vertices are refused.
  assets.ask(0, 0);
  assets.ask(1, 0);
  vk::testing::fake_memory_figures(*device_, vk::MemoryFigures{kGib, kGib}, 3);
  refused = assets.step(context(), 3);
  vk::testing::real_memory_figures(*device_);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().subsystem, memory::Subsystem::Mesh);
  // A step is not undone as a whole: the kind that finished before the refusal keeps its new tier
  // and textures.
  EXPECT_EQ(assets.installed()[0].mesh_buffers.tier, 0u);
  EXPECT_EQ(assets.installed()[0].textures[0].size, (pass::Size{64, 64}));
  EXPECT_EQ(assets.installed()[1].residency, before);
  EXPECT_EQ(assets.installed()[1].textures[0].size, (pass::Size{16, 16}));
  EXPECT_EQ(assets.installed()[1].demand, std::nullopt) << "the refused kind's demand is spent";
}

TEST_F(AssetsTest, AnImpostorsFourTexturesAreUploadedWholeAndEachRefusalLeavesTheAssetsAsTheyWere) {
  Assets assets = make();
  const auto bytes = vey_asset::forge::ImpostorSpec{}.write();
  auto decoded = vey_asset::impostor::ImpostorFile::decode(bytes);
  ASSERT_TRUE(decoded.has_value());
  const auto impostor = std::make_shared<const vey_asset::impostor::ImpostorFile>(std::move(*decoded));
  // Builds the files anew for each stage, as a stage takes them over; the decoded impostor itself
  // is shared.
  auto with_impostor = [&] {
    // The box has no textures of its own, so the allocations after its two buffers are the
    // impostor's.
    auto f = files(vey_asset::forge::MeshSpec::box());
    f.impostor.emplace(ContentHash::of(bytes), impostor);
    return f;
  };
  const auto counted = memory_->total();
  for (std::uint64_t after = 2; after < 6; ++after) {  // past the mesh's two buffers: each texture
    SCOPED_TRACE(after);
    vk::testing::fake_memory_figures(*device_, vk::MemoryFigures{kGib, kGib}, after);
    const auto refused = assets.stage(context(), name("station"), with_impostor());
    vk::testing::real_memory_figures(*device_);
    ASSERT_FALSE(refused.has_value());
    const auto* budget = std::get_if<InstallError::OutOfBudget>(&refused.error().error);
    ASSERT_NE(budget, nullptr);
    EXPECT_EQ(budget->refused.subsystem, memory::Subsystem::Textures);
    EXPECT_TRUE(assets.installed().empty());
    EXPECT_EQ(memory_->total(), counted);
  }
  EXPECT_EQ(install(assets, "station", with_impostor()), 0u);
  const auto& made = assets.installed()[0].impostor_textures;
  ASSERT_EQ(made.size(), 4u);
  for (const auto& target : made) {
    EXPECT_EQ(target.size, (pass::Size{32, 32}));
    // Both levels are uploaded at the first install; no window cuts them as it does a mesh's
    // textures.
    EXPECT_EQ(target.texture.get().descriptor().mip_level_count, 2u);
  }
  // The impostor's textures are held in their own list and do not appear among the mesh's.
  EXPECT_TRUE(assets.installed()[0].textures.empty());
}

}  // namespace
}  // namespace vey_render::assets
