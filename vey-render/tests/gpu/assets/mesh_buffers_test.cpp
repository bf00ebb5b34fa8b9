// A kind's resident mesh tier on the device: the prefixes of the tier, counted under Mesh, and a
// refusal of the second buffer that leaves nothing made.
#include "vey-render/src/assets/mesh_buffers.hpp"

#include <gtest/gtest.h>

#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/gpu/assets/tiered_mesh.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"

namespace vey_render::assets {
namespace {

namespace vk = vey_render::vk;

using testing::three_tiers;

class MeshBuffersTest : public vk::test::GpuMemoryTest {
 protected:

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
