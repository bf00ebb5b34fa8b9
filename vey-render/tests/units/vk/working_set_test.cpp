// The working-set figures from a driver's heap budgets: the device-local heaps' sums on a GPU, none on
// a CPU device, whose driver tells the machine's memory and every process's use of it.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "vey-render/src/vk/device.hpp"

namespace vey_render::vk {
namespace {

constexpr std::uint64_t kGib = 1024ull * 1024 * 1024;

TEST(WorkingSet, SumsTheDeviceLocalHeapsOfAGpuAndHasNoneForACpuDevice) {
  // A loaded machine as a software driver tells it: 23.5 GiB, 23.4 GiB of it used by other programs.
  const std::vector<HeapBudget> machine{{true, 23 * kGib + kGib / 2, 23 * kGib + 2 * kGib / 5}};
  const std::vector<HeapBudget> discrete{{true, 8 * kGib, 3 * kGib}, {false, 16 * kGib, 9 * kGib},
                                         {true, kGib / 4, kGib / 8}};
  struct Case {
    const char* name;
    DeviceType type;
    const std::vector<HeapBudget>* heaps;
    std::optional<MemoryFigures> expected;
  };
  const Case cases[] = {
      {"a CPU device, the machine nearly full", DeviceType::Cpu, &machine, std::nullopt},
      {"a CPU device, GPU-like heaps", DeviceType::Cpu, &discrete, std::nullopt},
      {"a discrete GPU: host heap left out", DeviceType::DiscreteGpu, &discrete,
       MemoryFigures{8 * kGib + kGib / 4, 3 * kGib + kGib / 8}},
      {"an integrated GPU", DeviceType::IntegratedGpu, &machine, MemoryFigures{machine[0].budget, machine[0].usage}},
      {"a virtual GPU without heaps", DeviceType::VirtualGpu, nullptr, MemoryFigures{0, 0}},
  };
  for (const Case& c : cases) {
    const std::vector<HeapBudget> none;
    const auto got = working_set(c.type, c.heaps ? *c.heaps : none);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(got->recommended, c.expected->recommended) << c.name;
    EXPECT_EQ(got->current, c.expected->current) << c.name;
  }
}

}  // namespace
}  // namespace vey_render::vk
