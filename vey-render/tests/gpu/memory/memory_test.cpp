// The memory line on a real device, with figures the test chooses.
#include "vey-render/src/memory/memory.hpp"

#include <gtest/gtest.h>

#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/support/gpu_test.hpp"

namespace vey_render::memory {
namespace {

namespace BufferUsage = vk::BufferUsage;
using vk::MemoryFigures;
namespace testing = vk::testing;

// Drives the memory budget of a device through figures the tests plant, then requests buffers and
// textures charged to a subsystem. Each test sets the figures before it calls `Memory::of`,
// because whether there are figures at that moment decides if the line can refuse later. Requests
// return either a resource or a refusal, and the counts follow the lifetime of the resources.
constexpr std::uint64_t kMib = 1024ull * 1024;
constexpr std::uint64_t kGib = 1024 * kMib;

using MemoryOnDevice = vk::test::GpuTest;

TEST_F(MemoryOnDevice, RefusesPastTheLineAndCountsWhatItMakes) {
  auto& device = *device_;
  // The two figures lie 512 MiB apart, so 300 MiB would fit between them; the refusal shows that
  // the line sits below the full 8 GiB.
  testing::fake_memory_figures(device, MemoryFigures{8 * kGib, 7 * kGib + 512 * kMib});
  const auto memory = Memory::of(device);
  const auto refused = memory.buffer(device, {"too big", 300 * kMib, BufferUsage::kStorage}, Subsystem::Mesh);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (OutOfBudget{Subsystem::Mesh, quality::Bytes{300 * kMib}}));
  EXPECT_EQ(memory.counted(Subsystem::Mesh), 0u);

  testing::fake_memory_figures(device, MemoryFigures{8 * kGib, 1 * kGib});
  {
    auto rows = memory.buffer(device, {"rows", 4096, BufferUsage::kStorage}, Subsystem::Mesh);
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->get().valid());
    auto target = memory.texture(device,
                                 {"scene", {64, 32, 1}, 1, 4, vk::TextureDimension::D2,
                                  vk::TextureFormat::Rgba16Float, vk::TextureUsage::kRenderAttachment},
                                 Subsystem::Targets);
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->get().valid());
    EXPECT_EQ(memory.counted(Subsystem::Mesh), 4096u);
    // 64 × 32 texels of 8 bytes at 4 samples each make 65536 bytes, so the total with the 4096 of
    // the buffer is 69632.
    EXPECT_EQ(memory.counted(Subsystem::Targets), 64u * 32 * 8 * 4);
    EXPECT_EQ(memory.total(), 4096u + 64 * 32 * 8 * 4);
    auto moved = std::move(*target);
    // Destroys the moved-from texture while `moved` still owns the resource; a count dropped here
    // would be dropped again when `moved` dies at the end of the block.
    target = std::unexpected(OutOfBudget{});
    EXPECT_EQ(memory.counted(Subsystem::Targets), 64u * 32 * 8 * 4) << "a move keeps the count";
  }
  EXPECT_EQ(memory.counted(Subsystem::Mesh), 0u);
  EXPECT_EQ(memory.counted(Subsystem::Targets), 0u);
}

TEST_F(MemoryOnDevice, WithoutFiguresAtItsMakingTheLineNeverRefuses) {
  auto& device = *device_;
  testing::fake_memory_figures(device, std::nullopt);
  const auto memory = Memory::of(device);
  // Planted after `Memory::of`, so the request below passes only if the lack of figures was
  // settled at the making.
  testing::fake_memory_figures(device, MemoryFigures{200 * kMib, 0});  // figures that would refuse all
  EXPECT_TRUE(memory.buffer(device, {"any", 1024, BufferUsage::kStorage}, Subsystem::Sky));

  testing::real_memory_figures(device);
  const auto lavapipe = Memory::of(device);  // the driver's budget: the whole machine's memory
  EXPECT_TRUE(lavapipe.buffer(device, {"any", 1024, BufferUsage::kStorage}, Subsystem::Sky));
}

TEST_F(MemoryOnDevice, ACpuDeviceHasNoFiguresSoOtherProgramsNeverMakeTheLineRefuse) {
  auto& device = *device_;
  if (device.adapter_info().device_type != vk::DeviceType::Cpu) GTEST_SKIP() << "a GPU tells figures of its own";
  testing::real_memory_figures(device);
  EXPECT_FALSE(device.memory_figures()) << "the driver's budget counts every process on the machine";
  const auto memory = Memory::of(device);
  EXPECT_FALSE(memory.keeps_device());
  EXPECT_TRUE(memory.buffer(device, {"mesh", 384, BufferUsage::kStorage}, Subsystem::Mesh));
}

}  // namespace
}  // namespace vey_render::memory
