// The renderer's targets on the device: the bytes the Targets account counts, and refusals.
#include "vey-render/src/pass/targets.hpp"

#include <gtest/gtest.h>

#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"

namespace vey_render::renderer {
namespace {

namespace vk = vey_render::vk;

class TargetsOnDevice : public vk::test::GpuMemoryTest {
 protected:
};

// Both totals are 64 bytes a pixel: 1280 × 720 × 64 is 58,982,400, and at 0 each side halves, so
// 640 × 360 × 64 gives 14,745,600. The inner scopes end the targets' lives, so the account can be
// read again once they are destroyed.
TEST_F(TargetsOnDevice, TheAccountCountsExactlyTheSixTargetsAndNothingOnceDropped) {
  {
    auto full = pass::Targets::make(context(), {1280, 720}, 8);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), (pass::Size{1280, 720}));
    EXPECT_EQ(full->half_depth.size, (pass::Size{640, 360}));
    EXPECT_EQ(memory_->counted(memory::Subsystem::Targets), 58'982'400u);
  }
  EXPECT_EQ(memory_->counted(memory::Subsystem::Targets), 0u);
  {
    auto low = pass::Targets::make(context(), {1280, 720}, 0);
    ASSERT_TRUE(low);
    EXPECT_EQ(low->size(), (pass::Size{640, 360}));
    EXPECT_EQ(memory_->counted(memory::Subsystem::Targets), 14'745'600u);
  }
  EXPECT_EQ(memory_->counted(memory::Subsystem::Targets), 0u);
}

TEST_F(TargetsOnDevice, ARefusalPartWayReleasesTheTargetsMade) {
  constexpr std::uint64_t kMib = 1ull << 20;
  // 20 MiB below the line: "scene" (28.1 MiB at 1280 × 720) is refused first.
  vk::testing::fake_memory_figures(*device_, vk::MemoryFigures{1024 * kMib, 748 * kMib});
  // The memory line is made anew after the figures are faked, so that its making and the requests
  // that follow both meet the fake ones.
  memory_.emplace(memory::Memory::of(*device_));
  auto refused = pass::Targets::make(context(), {1280, 720}, 8);
  ASSERT_FALSE(refused);
  // The error carries the size of the one refused target, 1280 × 720 × 32 bytes, not the sum of
  // all six.
  EXPECT_EQ(refused.error(), (memory::OutOfBudget{memory::Subsystem::Targets, quality::Bytes{29'491'200}}));
  EXPECT_EQ(memory_->counted(memory::Subsystem::Targets), 0u);
  vk::testing::real_memory_figures(*device_);
}

}  // namespace
}  // namespace vey_render::renderer
