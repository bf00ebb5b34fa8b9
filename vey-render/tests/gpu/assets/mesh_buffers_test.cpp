// A kind's resident mesh tier on the device: the prefixes of the tier, counted under Mesh, and a
// refusal of the second buffer that leaves nothing made.
#include "vey-render/src/assets/mesh_buffers.hpp"

#include <gtest/gtest.h>

#include "vey-render/src/gpu/vk/testing.hpp"
#include "vey-render/tests/gpu/fixture.hpp"

namespace vey_render::assets {
namespace {

namespace vk = gpu::vk;
using vey_shader_common::vec3;

// Three tiers over 6, 4 and 3 vertices and 12, 6 and 3 indices.
vey_asset::mesh::MeshFile three_tiers() {
  vey_asset::mesh::MeshParts parts;
  parts.tiers = {{1.0f, 6, 12}, {0.5f, 4, 6}, {0.25f, 3, 3}};
  parts.primitives = {{std::nullopt, 0, {{0, 12}, {0, 6}, {0, 3}}}};
  parts.nodes = {{std::nullopt, vey_asset::mesh::Affine::identity(), 0}};
  for (int v = 0; v < 6; ++v) parts.vertices.push_back({{float(v), 0, 0, 0, 0, 1, 0, 0}});
  parts.indices = {0, 1, 2, 0, 2, 3, 1, 3, 4, 2, 4, 5};
  parts.bounds = {vec3(0), 5.0f};
  auto mesh = vey_asset::mesh::MeshFile::make(std::move(parts));
  if (!mesh) throw std::runtime_error("the test mesh did not pass its checks");
  return std::move(*mesh);
}

class MeshBuffersTest : public vk::test::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    memory_.emplace(memory::Memory::of(*device_));
  }
  gpu::ContextView context() { return {*device_, *memory_, settings_}; }

  std::optional<memory::Memory> memory_;
  quality::RenderSettings settings_ = quality::RenderSettings::defaults();
};

TEST_F(MeshBuffersTest, HoldsTheTiersPrefixesAndClampsToTheCoarsest) {
  const auto mesh = three_tiers();
  struct Case {
    std::uint32_t asked;
    std::uint32_t tier;
    std::uint64_t vertices;
    std::uint64_t indices;
  };
  for (const Case c : {Case{0, 0, 6, 12}, Case{1, 1, 4, 6}, Case{2, 2, 3, 3}, Case{7, 2, 3, 3}}) {
    SCOPED_TRACE(c.asked);
    const auto buffers = upload_mesh(context(), mesh, c.asked);
    ASSERT_TRUE(buffers.has_value());
    EXPECT_EQ(buffers->tier, c.tier);
    EXPECT_EQ(buffers->vertices.get().size(), c.vertices * 32);
    EXPECT_EQ(buffers->indices.get().size(), c.indices * 4);
    EXPECT_EQ(memory_->counted(memory::Subsystem::Mesh), c.vertices * 32 + c.indices * 4);
  }
  EXPECT_EQ(memory_->total(), 0u);
}

TEST_F(MeshBuffersTest, ARefusedIndexBufferReleasesTheVertexBuffer) {
  constexpr std::uint64_t kGib = 1ull << 30;
  // The line's making and the vertex buffer read the true figures; the index buffer finds nothing
  // left below the line.
  vk::testing::fake_memory_figures(*device_, vk::MemoryFigures{kGib, kGib}, 2);
  memory_.emplace(memory::Memory::of(*device_));
  const auto buffers = upload_mesh(context(), three_tiers(), 0);
  ASSERT_FALSE(buffers.has_value());
  EXPECT_EQ(buffers.error(), (memory::OutOfBudget{memory::Subsystem::Mesh, quality::Bytes{12 * 4}}));
  EXPECT_EQ(memory_->total(), 0u);
  vk::testing::real_memory_figures(*device_);
}

}  // namespace
}  // namespace vey_render::assets
