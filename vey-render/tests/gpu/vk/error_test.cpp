// Error scopes, uncaptured errors and device loss, and how they reach the failure slot.
#include <gtest/gtest.h>
#include <volk.h>

#include <array>
#include <thread>

#include "vey-render/src/gpu/failure_watch.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/support/gpu_test.hpp"

namespace vey_render::vk::test {
namespace {

using Errors = GpuTest;

// The scope is opened and popped on the thread that makes the raw Vulkan call, so the validation
// layer's message has to find its way back to that thread's scope. The empty uncaptured_ at the
// end shows that a caught message is not reported a second time.
TEST_F(Errors, AValidationLayerMessageReachesTheScopeOfTheThreadThatCausedIt) {
  auto& device = *device_;
  const auto vk_device = static_cast<VkDevice>(device.handle());
  // A call past the layer's own checks: a buffer of no bytes, which only the validation layer sees.
  VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  info.size = 0;
  info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  device.push_error_scope(ErrorFilter::Validation);
  VkBuffer buffer = VK_NULL_HANDLE;
  const VkResult created = vkCreateBuffer(vk_device, &info, nullptr, &buffer);
  const auto caught = device.pop_error_scope();
  // A driver may return success for an invalid create info. No wrapper owns this handle, so it is
  // destroyed by hand, and before the assertions, which can leave the test early.
  if (created == VK_SUCCESS) vkDestroyBuffer(vk_device, buffer, nullptr);
  ASSERT_TRUE(caught.has_value());
  EXPECT_NE(caught->description.find("VkBufferCreateInfo-size"), std::string::npos) << caught->description;
  // The message was provoked on purpose, so the current count becomes the expected one.
  expected_validation_messages_ = instance_->validation_messages();
  EXPECT_GE(expected_validation_messages_, 1u);
  EXPECT_TRUE(uncaptured_.empty());
}

// The layer's own barriers keep every other test free of hazards, so one is recorded here by hand,
// past the layer: two fills of one buffer with no barrier between them. Without synchronisation
// checks in the validation layer the other tests would prove nothing about barriers.
TEST_F(Errors, SynchronisationChecksAreOn) {
  const auto vk_device = static_cast<VkDevice>(device_->handle());
  const auto physical = static_cast<VkPhysicalDevice>(adapter_->handle());
  VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  info.size = 256;
  info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  VkBuffer buffer = VK_NULL_HANDLE;
  ASSERT_EQ(vkCreateBuffer(vk_device, &info, nullptr, &buffer), VK_SUCCESS);
  VkMemoryRequirements needs;
  vkGetBufferMemoryRequirements(vk_device, buffer, &needs);
  VkPhysicalDeviceMemoryProperties memory_types;
  vkGetPhysicalDeviceMemoryProperties(physical, &memory_types);
  VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  allocate.allocationSize = needs.size;
  // Bit i of memoryTypeBits says whether the buffer may live in memory type i. With bits 0b100 the
  // loop passes 0 and 1 and stops at 2. If no type fits, the index ends equal to memoryTypeCount,
  // which the assertion below catches before the allocation.
  while (allocate.memoryTypeIndex < memory_types.memoryTypeCount &&
         !(needs.memoryTypeBits & (1u << allocate.memoryTypeIndex))) {
    ++allocate.memoryTypeIndex;
  }
  ASSERT_LT(allocate.memoryTypeIndex, memory_types.memoryTypeCount);
  VkDeviceMemory memory = VK_NULL_HANDLE;
  ASSERT_EQ(vkAllocateMemory(vk_device, &allocate, nullptr, &memory), VK_SUCCESS);
  ASSERT_EQ(vkBindBufferMemory(vk_device, buffer, memory, 0), VK_SUCCESS);
  VkCommandPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  pool_info.queueFamilyIndex = 0;
  VkCommandPool pool = VK_NULL_HANDLE;
  ASSERT_EQ(vkCreateCommandPool(vk_device, &pool_info, nullptr, &pool), VK_SUCCESS);
  VkCommandBufferAllocateInfo commands_info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  commands_info.commandPool = pool;
  commands_info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  commands_info.commandBufferCount = 1;
  VkCommandBuffer commands = VK_NULL_HANDLE;
  ASSERT_EQ(vkAllocateCommandBuffers(vk_device, &commands_info, &commands), VK_SUCCESS);
  VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  vkBeginCommandBuffer(commands, &begin);

  // Counted after the setup, so that the check for exactly one more message covers the two fills
  // alone.
  const auto before = instance_->validation_messages();
  device_->push_error_scope(ErrorFilter::Validation);
  // Both fills write the same 256 bytes. The hazard is reported while the second is being
  // recorded, so the scope can be popped straight away and the commands are never submitted.
  vkCmdFillBuffer(commands, buffer, 0, 256, 1);
  vkCmdFillBuffer(commands, buffer, 0, 256, 2);
  const auto caught = device_->pop_error_scope();

  // The cleanup runs before the assertions on the caught error, because a failing ASSERT returns
  // at once and would leak these raw handles. Destroying the pool also frees its command buffer,
  // and the buffer goes before the memory it is bound to.
  vkEndCommandBuffer(commands);
  vkDestroyCommandPool(vk_device, pool, nullptr);
  vkDestroyBuffer(vk_device, buffer, nullptr);
  vkFreeMemory(vk_device, memory, nullptr);
  ASSERT_TRUE(caught);
  EXPECT_NE(caught->description.find("SYNC-HAZARD-WRITE-AFTER-WRITE"), std::string::npos) << caught->description;
  EXPECT_EQ(instance_->validation_messages(), before + 1);
  expected_validation_messages_ = instance_->validation_messages();
}

// The count of 1 lets the first buffer have its memory and refuses the second. Refusal then
// continues for later allocations, which the second half relies on when it creates a buffer with
// no scope open.
TEST_F(Errors, OutOfMemoryIsCaughtByItsScopeAndIsUncapturedWithoutOne) {
  auto& device = *device_;
  testing::fail_allocations_after(device, 1);
  device.push_error_scope(ErrorFilter::OutOfMemory);
  auto granted = device.create_buffer({"granted", 1024, kStorage});
  auto refused = device.create_buffer({"refused", 1024, kStorage});
  const auto caught = device.pop_error_scope();
  EXPECT_TRUE(granted.valid());
  EXPECT_FALSE(refused.valid());
  ASSERT_TRUE(caught);
  EXPECT_EQ(caught->kind, ErrorFilter::OutOfMemory);
  ASSERT_TRUE(caught->source);
  EXPECT_EQ(gpu::failure::chain_text(*caught->source),
            "allocating buffer \"refused\" failed: out of device memory (VkResult -2)");

  const auto slot = gpu::failure::failure_slot(device);
  auto also_refused = device.create_buffer({"also refused", 1024, kStorage});
  EXPECT_FALSE(also_refused.valid());
  // With no scope to catch it, the error ends up in the slot, carrying the same text that the
  // scope's error gave through its source chain.
  EXPECT_EQ(gpu::failure::recorded(slot),
            gpu::GpuFailure(gpu::OutOfMemory{"allocating buffer \"also refused\" failed: out of device memory (VkResult -2)"}));

  // A count of -1 turns the forced failures off, and the next buffer proves that the device is
  // still usable after a refusal.
  testing::fail_allocations_after(device, -1);
  EXPECT_TRUE(device.create_buffer({"after", 1024, kStorage}).valid());
}

TEST_F(Errors, ScopesCatchTheirKindInnermostFirstAndKeepTheFirstError) {
  auto& device = *device_;
  auto small = device.create_buffer({"small", 16, kStorage});
  const std::array<std::uint32_t, 8> too_many{};
  // Set after the small buffer has its memory, since a count of 0 refuses the very next
  // allocation.
  testing::fail_allocations_after(device, 0);
  device.push_error_scope(ErrorFilter::OutOfMemory);
  device.push_error_scope(ErrorFilter::Validation);
  // Eight words are 32 bytes, twice what the 16-byte buffer holds.
  device.queue().write_buffer(small, 0, bytes_of(too_many));   // validation: past the end
  device.queue().write_buffer(small, 2, bytes_of(too_many));   // validation again: dropped
  (void)device.create_buffer({"refused", 64, kStorage});        // out of memory: passes the inner scope
  const auto inner = device.pop_error_scope();
  const auto outer = device.pop_error_scope();
  testing::fail_allocations_after(device, -1);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->kind, ErrorFilter::Validation);
  // The offset in the text tells the two writes apart: the first was at 0 and the dropped one at
  // 2.
  EXPECT_NE(inner->description.find("32 bytes at 0"), std::string::npos) << inner->description;
  ASSERT_TRUE(outer);
  EXPECT_EQ(outer->kind, ErrorFilter::OutOfMemory);
  EXPECT_EQ(device.pop_error_scope(), std::nullopt);  // no scope left: itself a validation error
  ASSERT_EQ(uncaptured_.size(), 1u);
  EXPECT_EQ(uncaptured_[0].kind, ErrorFilter::Validation);
  uncaptured_.clear();
}

// The main thread's scope stays open the whole time the other thread runs. The first bad bind
// group lands in the other thread's own scope; the second comes after that scope is popped and
// must go uncaptured, not into the main thread's scope.
TEST_F(Errors, ScopesBelongToTheirThread) {
  auto& device = *device_;
  auto small = device.create_buffer({"small", 16, kStorage});
  device.push_error_scope(ErrorFilter::Validation);
  std::thread other([&] {
    device.push_error_scope(ErrorFilter::Validation);
    (void)device.create_bind_group({"mismatch", {}, {}});
    const auto mine = device.pop_error_scope();
    EXPECT_TRUE(mine);
    (void)device.create_bind_group({"uncaught", {}, {}});
  });
  other.join();
  // Popping with no scope open also gives nullopt, but adds an uncaptured error, so the count of
  // one below shows that this scope was open and simply empty.
  EXPECT_EQ(device.pop_error_scope(), std::nullopt);
  ASSERT_EQ(uncaptured_.size(), 1u);
  EXPECT_NE(uncaptured_[0].description.find("uncaught"), std::string::npos);
  uncaptured_.clear();
}

TEST_F(Errors, LostDeviceFiresOnceAndLaterWorkIsDropped) {
  auto& device = *device_;
  int fired = 0;
  const auto slot = gpu::failure::failure_slot(device);
  // The slot is captured by value, so the callback holds its own copy, while the counter is shared
  // with the test by reference.
  device.on_lost([&, slot](LostReason reason, std::string message) {
    ++fired;
    gpu::failure::record_failure(slot, gpu::DeviceLost{reason, std::move(message)});
  });
  // Recorded before the loss to show that the slot keeps its first failure: the callback's
  // DeviceLost does not replace it.
  gpu::failure::record_failure(slot, gpu::Validation{"earlier"});
  testing::lose(device);
  testing::lose(device);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(gpu::failure::recorded(slot), gpu::GpuFailure(gpu::Validation{"earlier"}));

  auto buffer = device.create_buffer({"after loss", 16, BufferUsage::kMapRead | BufferUsage::kCopyDst});
  auto encoder = device.create_command_encoder();
  device.queue().submit(encoder.finish());
  std::optional<MapStatus> status;
  // A map requested on a lost device still gets its callback, with Aborted, so a caller waiting
  // for the result is not left hanging.
  buffer.map_async(0, 16, [&](MapStatus s) { status = s; });
  device.poll(Wait::yes);
  EXPECT_EQ(status, MapStatus::Aborted);
}

// No on_lost callback is set in this test and nothing is recorded beforehand, so the loss itself
// has to fill the empty slot.
TEST_F(Errors, DeviceLossWithoutEarlierFailureFillsTheSlot) {
  auto& device = *device_;
  const auto slot = gpu::failure::failure_slot(device);
  testing::lose(device);
  const auto stored = gpu::failure::recorded(slot);
  // Stops the test if the slot is empty or holds another kind of failure, since std::get below
  // would throw on the wrong alternative.
  ASSERT_TRUE(stored && std::holds_alternative<gpu::DeviceLost>(*stored));
  EXPECT_EQ(std::get<gpu::DeviceLost>(*stored).reason, LostReason::Unknown);
}

}  // namespace
}  // namespace vey_render::vk::test
