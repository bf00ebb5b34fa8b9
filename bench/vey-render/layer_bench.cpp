// The GPU layer against bare Vulkan doing the same work, and its queue-write path.
//
// The empty frame clears a 1280×720 RGBA8-sized target and waits for it; there is no window here,
// so the clear is a fill of a buffer of that size (the layer has no render pass yet). The ratio of
// the two loops is the layer's overhead. `allocs/frame` counts heap allocations in the loop.
#include <benchmark/benchmark.h>
#include <volk.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "vey-render/src/gpu/requirements.hpp"
#include "vey-render/src/gpu/vk/device.hpp"
#include "vey-render/src/gpu/vk/instance.hpp"

namespace {

std::atomic<std::uint64_t> allocations{0};

}  // namespace

// Counting replacements of the global allocation functions; the pair is consistent, but GCC's
// check cannot see that malloc and free meet inside them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace vey_render::gpu;

constexpr std::uint64_t target_bytes = 1280ull * 720 * 4;

struct Setup {
  vk::Instance instance;
  vk::Adapter adapter;
  vk::Device device;

  static Setup make() {
    auto instance = vk::Instance::create({.debug = false});
    auto adapter = instance->request_adapter();
    auto request = device_descriptor(AdapterProfile::of(*adapter));
    auto device = adapter->request_device(*request);
    return {std::move(*instance), std::move(*adapter), std::move(*device)};
  }
};

void LayerEmptyFrame(benchmark::State& state) {
  auto s = Setup::make();
  auto target = s.device.create_buffer({"target", target_bytes, vk::BufferUsage::storage | vk::BufferUsage::copy_dst});
  auto queue = s.device.queue();
  for (int i = 0; i < 10; ++i) {  // warm the pools
    auto encoder = s.device.create_command_encoder();
    encoder.clear_buffer(target);
    queue.submit(encoder.finish());
    s.device.poll(vk::Wait::yes);
  }
  const auto before = allocations.load();
  for (auto _ : state) {
    auto encoder = s.device.create_command_encoder();
    encoder.clear_buffer(target);
    queue.submit(encoder.finish());
    s.device.poll(vk::Wait::yes);
  }
  state.counters["allocs/frame"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(LayerEmptyFrame)->Unit(benchmark::kMicrosecond);

void BareVulkanEmptyFrame(benchmark::State& state) {
  auto s = Setup::make();
  auto device = static_cast<VkDevice>(s.device.handle());
  VkQueue queue;
  vkGetDeviceQueue(device, 0, 0, &queue);
  VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  info.size = target_bytes;
  info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  VkBuffer buffer;
  vkCreateBuffer(device, &info, nullptr, &buffer);
  VkMemoryRequirements req;
  vkGetBufferMemoryRequirements(device, buffer, &req);
  VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  alloc.allocationSize = req.size;
  alloc.memoryTypeIndex = static_cast<std::uint32_t>(__builtin_ctz(req.memoryTypeBits));
  VkDeviceMemory memory;
  vkAllocateMemory(device, &alloc, nullptr, &memory);
  vkBindBufferMemory(device, buffer, memory, 0);
  VkCommandPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  pool_info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  VkCommandPool pool;
  vkCreateCommandPool(device, &pool_info, nullptr, &pool);
  VkCommandBufferAllocateInfo cb_info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  cb_info.commandPool = pool;
  cb_info.commandBufferCount = 1;
  VkCommandBuffer commands;
  vkAllocateCommandBuffers(device, &cb_info, &commands);
  VkFenceCreateInfo fence_info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
  VkFence fence;
  vkCreateFence(device, &fence_info, nullptr, &fence);
  for (auto _ : state) {
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(commands, &begin);
    vkCmdFillBuffer(commands, buffer, 0, VK_WHOLE_SIZE, 0);
    vkEndCommandBuffer(commands);
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    vkQueueSubmit(queue, 1, &submit, fence);
    vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);
    vkResetFences(device, 1, &fence);
  }
  vkDeviceWaitIdle(device);
  vkDestroyFence(device, fence, nullptr);
  vkDestroyCommandPool(device, pool, nullptr);
  vkDestroyBuffer(device, buffer, nullptr);
  vkFreeMemory(device, memory, nullptr);
}
BENCHMARK(BareVulkanEmptyFrame)->Unit(benchmark::kMicrosecond);

// 10,000 writes of 256 bytes into one buffer, then the frame's submission.
void QueueWrites10000x256(benchmark::State& state) {
  auto s = Setup::make();
  constexpr int writes = 10000;
  constexpr std::size_t bytes = 256;
  auto target = s.device.create_buffer({"rows", writes * bytes, vk::BufferUsage::storage | vk::BufferUsage::copy_dst});
  auto queue = s.device.queue();
  std::vector<std::byte> row(bytes, std::byte{7});
  for (int i = 0; i < 3; ++i) {
    for (int w = 0; w < writes; ++w) queue.write_buffer(target, std::uint64_t(w) * bytes, row);
    queue.submit();
    s.device.poll(vk::Wait::yes);
  }
  const auto before = allocations.load();
  for (auto _ : state) {
    for (int w = 0; w < writes; ++w) queue.write_buffer(target, std::uint64_t(w) * bytes, row);
    queue.submit();
    s.device.poll(vk::Wait::yes);
  }
  state.SetItemsProcessed(state.iterations() * writes);
  state.SetBytesProcessed(state.iterations() * writes * std::int64_t{bytes});
  state.counters["allocs/frame"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(QueueWrites10000x256)->Unit(benchmark::kMillisecond);

}  // namespace
