// Kind installs on the device: kept and staged re-installs under the same KindId, the turret
// model rule, the texture slot budget and refusals that leave the installed kinds as they were.
#include "vey-render/src/assets/assets.hpp"

#include <gtest/gtest.h>

#include "vey-asset/tests/forge/body_writer.hpp"
#include "vey-asset/tests/forge/ktx2_writer.hpp"
#include "vey-asset/tests/forge/mesh_writer.hpp"
#include "vey-render/src/gpu/vk/testing.hpp"
#include "vey-render/tests/gpu/assets/tiered_mesh.hpp"
#include "vey-render/tests/gpu/fixture.hpp"

namespace vey_render::assets {
namespace {

namespace vk = gpu::vk;
using vey_protocol::AssetName;

AssetName name(std::string_view text) { return *AssetName::make(text); }

std::shared_ptr<const vey_asset::body::BodyFile> body(const vey_asset::forge::BodySpec& spec) {
  auto decoded = vey_asset::body::BodyFile::decode(spec.write());
  if (!decoded) throw std::runtime_error("the test body did not decode");
  return std::make_shared<const vey_asset::body::BodyFile>(std::move(*decoded));
}

KindFiles files(const vey_asset::forge::MeshSpec& spec, std::shared_ptr<const vey_asset::body::BodyFile> b = nullptr) {
  const auto bytes = spec.write();
  auto decoded = vey_asset::mesh::MeshFile::decode(bytes);
  if (!decoded) throw std::runtime_error("the test mesh did not decode");
  return {std::move(b), std::nullopt, ContentHash::of(bytes),
          std::make_shared<const vey_asset::mesh::MeshFile>(std::move(*decoded)), std::nullopt};
}

vey_asset::forge::BodySpec engined() {
  vey_asset::forge::BodySpec spec;
  spec.engines.push_back({.frame = {{-1, 0, 0}, {0, 0, 1, 0}}, .size = 0.5f});
  return spec;
}

class AssetsTest : public vk::test::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    memory_.emplace(memory::Memory::of(*device_));
  }
  gpu::ContextView context() { return {*device_, *memory_, settings_}; }

  KindId install(Assets& assets, std::string_view n, KindFiles f) {
    auto stage = assets.stage(context(), name(n), std::move(f));
    if (!stage) throw std::runtime_error("the install failed");
    return std::visit([](auto& s) { return s.commit(); }, *stage);
  }

  std::optional<memory::Memory> memory_;
  quality::RenderSettings settings_ = quality::RenderSettings::defaults();
};

TEST_F(AssetsTest, ReinstallsKeepTheKindIdKeptWhenTheFilesMatchStagedWhenTheMeshChanged) {
  Assets assets;
  const auto box = vey_asset::forge::MeshSpec::box();
  EXPECT_EQ(install(assets, "rock", files(box)), 0u);
  EXPECT_EQ(install(assets, "frigate", files(box, body(engined()))), 1u);
  EXPECT_EQ(assets.install_number(), 2u);
  EXPECT_EQ(assets.tables().kinds.size(), 3u);
  const auto tables_before = assets.tables().effects[1].engine_count;
  EXPECT_EQ(tables_before, 1u);

  // The same files: kept, no tables.
  auto same = assets.stage(context(), name("frigate"), files(box, body(engined())));
  ASSERT_TRUE(same.has_value());
  ASSERT_TRUE(std::holds_alternative<Kept>(*same));
  EXPECT_FALSE(std::get<Kept>(*same).tables().has_value());
  EXPECT_EQ(std::get<Kept>(*same).commit(), 1u);

  // A changed body: kept, with tables.
  auto two_engines = engined();
  two_engines.engines.push_back(two_engines.engines.front());
  auto changed = assets.stage(context(), name("frigate"), files(box, body(two_engines)));
  ASSERT_TRUE(changed.has_value() && std::holds_alternative<Kept>(*changed));
  ASSERT_TRUE(std::get<Kept>(*changed).tables().has_value());
  EXPECT_EQ(std::get<Kept>(*changed).tables()->effects[1].engine_count, 2u);
  EXPECT_EQ(assets.tables().effects[1].engine_count, 1u) << "nothing changes before the commit";
  EXPECT_EQ(std::get<Kept>(*changed).commit(), 1u);
  EXPECT_EQ(assets.tables().effects[1].engine_count, 2u);
  EXPECT_EQ(assets.install_number(), 2u);

  // A changed mesh: staged in place under the same KindId, one more install.
  auto bigger = box;
  bigger.radius = 3.0f;
  auto staged = assets.stage(context(), name("frigate"), files(bigger, body(two_engines)));
  ASSERT_TRUE(staged.has_value() && std::holds_alternative<Staged>(*staged));
  EXPECT_EQ(std::get<Staged>(*staged).commit(), 1u);
  EXPECT_EQ(assets.installed().size(), 2u);
  EXPECT_EQ(assets.install_number(), 3u);
  EXPECT_EQ(assets.installed()[1].install_number, 3u);
  EXPECT_EQ(assets.tables().kinds[1].radius, 3.0f);
  EXPECT_EQ(assets.kind_named(name("frigate")), 1u);
  // Each kind's box draws its 36 indices at its one tier.
  ASSERT_EQ(assets.slots().size(), 2u);
  EXPECT_EQ(assets.slots()[1].kind, 1u);
  EXPECT_EQ(assets.slots()[1].tier_row, assets.tables().kinds[1].first_tier);
  EXPECT_EQ(assets.slots()[1].index_count, 36u);
}

TEST_F(AssetsTest, AHullWaitsForItsTurretKind) {
  Assets assets;
  vey_asset::forge::BodySpec armed;
  armed.turrets.push_back({.model = "gun"});
  const auto box = vey_asset::forge::MeshSpec::box();
  const auto refused = assets.stage(context(), name("frigate"), files(box, body(armed)));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), (InstallError{InstallError::TurretModelMissing{name("gun")}}));
  EXPECT_EQ(assets.installed().size(), 0u);
  EXPECT_EQ(install(assets, "gun", files(vey_asset::forge::MeshSpec::sphere(3, 4, 0.5f))), 0u);
  EXPECT_EQ(install(assets, "frigate", files(box, body(armed))), 1u);
  EXPECT_EQ(assets.tables().groups_of(1), (std::vector<tables::Mounted>{{1, 1}, {0, 1}}));
}

TEST_F(AssetsTest, TexturesMustFitTheSlotsTheOtherKindsLeave) {
  Assets assets;
  auto many = vey_asset::forge::MeshSpec::box();
  many.textures.assign(1021, vey_asset::forge::plain_texture(vey_asset::forge::vk::kRgba8Srgb, 4, 4, 1));
  auto one = vey_asset::forge::MeshSpec::box();
  one.textures.assign(1, many.textures.front());
  EXPECT_EQ(install(assets, "many", files(many)), 0u);
  const auto refused = assets.stage(context(), name("one"), files(one));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), (InstallError{InstallError::TextureSlots{1, 0}}));
  // Replacing the kind does not count its own textures.
  auto again = many;
  again.radius = 4.0f;
  EXPECT_EQ(install(assets, "many", files(again)), 0u);
}

TEST_F(AssetsTest, ARefusedMeshUploadLeavesTheAssetsAsTheyWere) {
  Assets assets;
  const auto box = vey_asset::forge::MeshSpec::box();
  EXPECT_EQ(install(assets, "rock", files(box)), 0u);
  const auto counted = memory_->total();
  constexpr std::uint64_t kGib = 1ull << 30;
  for (const std::uint64_t after : {0, 1}) {  // the vertex buffer, then the index buffer refused
    SCOPED_TRACE(after);
    vk::testing::fake_memory_figures(*device_, vk::MemoryFigures{kGib, kGib}, after);
    const auto refused = assets.stage(context(), name("frigate"), files(box, body(engined())));
    vk::testing::real_memory_figures(*device_);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(std::holds_alternative<InstallError::OutOfBudget>(refused.error().error));
    EXPECT_EQ(assets.installed().size(), 1u);
    EXPECT_EQ(assets.install_number(), 1u);
    EXPECT_EQ(assets.kind_named(name("frigate")), std::nullopt);
    EXPECT_EQ(assets.tables().kinds.size(), 2u);
    EXPECT_EQ(assets.ribbons().look(name("frigate")), std::nullopt);
    EXPECT_EQ(memory_->total(), counted);
  }
  // A staged kind dropped without its commit releases its buffers.
  {
    auto dropped = assets.stage(context(), name("frigate"), files(box));
    ASSERT_TRUE(dropped.has_value());
    EXPECT_GT(memory_->total(), counted);
  }
  EXPECT_EQ(memory_->total(), counted);
  EXPECT_EQ(assets.installed().size(), 1u);
}

KindFiles tiered(std::uint8_t hash) {
  return {nullptr, std::nullopt, ContentHash(ContentHash::Bytes{hash}),
          std::make_shared<const vey_asset::mesh::MeshFile>(testing::three_tiers()), std::nullopt};
}

TEST_F(AssetsTest, ResidencyStepsMoveTheMeshBuffersAndTheDrawnTier) {
  Assets assets;
  EXPECT_EQ(install(assets, "a", tiered(1)), 0u);
  EXPECT_EQ(assets.installed()[0].mesh_buffers.tier, 2u);  // installed at its coarsest
  EXPECT_EQ(assets.kind_rows()[0].drawn_tier, 2u);
  assets.ask(0, 1);
  assets.ask(0, 0);  // the finer demand wins
  assets.ask(0, 2);
  assets.ask(7, 0);  // no such kind
  ASSERT_TRUE(assets.step(context(), 3).has_value());
  EXPECT_EQ(assets.installed()[0].mesh_buffers.tier, 0u);
  EXPECT_EQ(assets.installed()[0].mesh_buffers.vertices.get().size(), 6u * 32);
  EXPECT_EQ(assets.kind_rows()[0].drawn_tier, 2u);  // refined: the old tier this frame
  ASSERT_TRUE(assets.step(context(), 3).has_value());
  EXPECT_EQ(assets.kind_rows()[0].drawn_tier, 0u);
  EXPECT_EQ(assets.kind_rows()[1].drawn_tier, 0u);  // the fallback row unchanged
  EXPECT_EQ(assets.installed()[0].demand, std::nullopt);
}

TEST_F(AssetsTest, ARefusedResidencyUploadKeepsThatKindAndLeavesTheLaterOnesUnstepped) {
  Assets assets;
  EXPECT_EQ(install(assets, "a", tiered(1)), 0u);
  EXPECT_EQ(install(assets, "b", tiered(2)), 1u);
  const Residency before = assets.installed()[0].residency;
  const auto counted = memory_->total();
  assets.ask(0, 0);
  assets.ask(1, 0);
  constexpr std::uint64_t kGib = 1ull << 30;
  vk::testing::fake_memory_figures(*device_, vk::MemoryFigures{kGib, kGib}, 0);
  const auto refused = assets.step(context(), 3);
  vk::testing::real_memory_figures(*device_);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().subsystem, memory::Subsystem::Mesh);
  EXPECT_EQ(assets.installed()[0].residency, before);
  EXPECT_EQ(assets.installed()[0].mesh_buffers.tier, 2u);
  EXPECT_EQ(assets.installed()[0].demand, std::nullopt) << "its demand is spent";
  EXPECT_EQ(assets.installed()[1].demand, 0u) << "the later kind was not stepped";
  EXPECT_EQ(assets.installed()[1].residency, before);
  EXPECT_EQ(memory_->total(), counted);
}

}  // namespace
}  // namespace vey_render::assets
