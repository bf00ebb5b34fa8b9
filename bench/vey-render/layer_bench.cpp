// The GPU layer against bare Vulkan doing the same work, and its queue-write path.
//
// The empty frame clears a 1280×720 RGBA8 target in a render pass and waits for it; there is no
// window here (surface_bench.cpp presents). The ratio of the two loops is the layer's overhead.
// `allocs/frame` counts heap allocations in the loop, the driver's included.
#include <benchmark/benchmark.h>
#include <volk.h>

#include <atomic>
#include <vector>

#include "bench/support/allocation_counter.hpp"
#include "bench/vey-render/bench_device.hpp"

namespace {

using namespace vey_render::gpu;
using namespace vey_render::bench;


void LayerEmptyFrame(benchmark::State& state) {
  auto s = BenchDevice::make();
  EmptyFrame frame(s.device);
  for (int i = 0; i < 10; ++i) frame();  // warm the pools
  // Read after the warm-up, so that allocations made only by the first frames stay out of the
  // average.
  const auto before = allocations.load();
  for (auto _ : state) frame();
  state.counters["allocs/frame"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(LayerEmptyFrame)->Unit(benchmark::kMicrosecond);

// Makes one image, view, command buffer and fence by hand, then records, submits and waits in each
// iteration. All objects are reused, so the loop holds only per-frame work.
void BareVulkanEmptyFrame(benchmark::State& state) {
  auto s = BenchDevice::make();
  auto device = static_cast<VkDevice>(s.device.handle());
  VkQueue queue;
  // Family 0, queue 0: valid only while the device is created with a queue from that family.
  vkGetDeviceQueue(device, 0, 0, &queue);
  VkImageCreateInfo image_info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  image_info.imageType = VK_IMAGE_TYPE_2D;
  image_info.format = VK_FORMAT_R8G8B8A8_UNORM;
  image_info.extent = {kWidth, kHeight, 1};
  image_info.mipLevels = 1;
  image_info.arrayLayers = 1;
  image_info.samples = VK_SAMPLE_COUNT_1_BIT;
  image_info.tiling = VK_IMAGE_TILING_OPTIMAL;
  image_info.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  VkImage image;
  vkCreateImage(device, &image_info, nullptr, &image);
  VkMemoryRequirements req;
  vkGetImageMemoryRequirements(device, image, &req);
  VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  alloc.allocationSize = req.size;
  // Takes the lowest memory type the image allows: bits 0b1100 give type 2. Vulkan guarantees at
  // least one set bit, which matters because the builtin is undefined for zero. The type's
  // property flags are not consulted.
  alloc.memoryTypeIndex = static_cast<std::uint32_t>(__builtin_ctz(req.memoryTypeBits));
  VkDeviceMemory memory;
  vkAllocateMemory(device, &alloc, nullptr, &memory);
  // The image needs its memory bound before a view can be made of it.
  vkBindImageMemory(device, image, memory, 0);
  VkImageViewCreateInfo view_info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  view_info.image = image;
  view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
  view_info.format = VK_FORMAT_R8G8B8A8_UNORM;
  view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  VkImageView view;
  vkCreateImageView(device, &view_info, nullptr, &view);
  VkCommandPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  // Lets `vkBeginCommandBuffer` reset the one command buffer implicitly. Without this flag,
  // beginning it again in the second iteration would be invalid.
  pool_info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  VkCommandPool pool;
  vkCreateCommandPool(device, &pool_info, nullptr, &pool);
  VkCommandBufferAllocateInfo cb_info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  cb_info.commandPool = pool;
  cb_info.commandBufferCount = 1;
  VkCommandBuffer commands;
  vkAllocateCommandBuffers(device, &cb_info, &commands);
  // Created unsignalled, as `vkQueueSubmit` requires of the fence it is given.
  VkFenceCreateInfo fence_info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
  VkFence fence;
  vkCreateFence(device, &fence_info, nullptr, &fence);
  bool first = true;
  const auto before = allocations.load();
  for (auto _ : state) {
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(commands, &begin);
    // Moves the image into the layout used for rendering and orders this frame's clear after
    // earlier colour writes.
    VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    // A new image has no defined layout, so the first frame starts from UNDEFINED, which may
    // discard the contents. Later frames start from the GENERAL layout that the frame before left.
    barrier.oldLayout = first ? VK_IMAGE_LAYOUT_UNDEFINED : VK_IMAGE_LAYOUT_GENERAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    // No ownership transfer: the image stays with one queue family.
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = view_info.subresourceRange;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                         VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
    first = false;
    VkRenderingAttachmentInfo attachment{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    attachment.imageView = view;
    attachment.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
    // The load operation does the clearing, so the pass needs no pipeline and no draw between
    // begin and end.
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.clearValue.color = {{0.0f, 0.0f, 0.0f, 1.0f}};
    VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
    rendering.renderArea = {{0, 0}, {kWidth, kHeight}};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &attachment;
    vkCmdBeginRendering(commands, &rendering);
    vkCmdEndRendering(commands);
    vkEndCommandBuffer(commands);
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    // The fence signals once this submission has finished on the GPU.
    vkQueueSubmit(queue, 1, &submit, fence);
    // Waits without a timeout. The command buffer must no longer be pending when the next
    // iteration records into it, and the fence must not be in use when it is reset.
    vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);
    // Back to unsignalled, or the next submission could not use the fence.
    vkResetFences(device, 1, &fence);
  }
  // The driver's own threads allocate too: this is the share the layer's count includes.
  state.counters["allocs/frame"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
  // Nothing may be in use while it is destroyed. The view goes before its image and the image
  // before its memory; destroying the pool also frees the command buffer.
  vkDeviceWaitIdle(device);
  vkDestroyFence(device, fence, nullptr);
  vkDestroyCommandPool(device, pool, nullptr);
  vkDestroyImageView(device, view, nullptr);
  vkDestroyImage(device, image, nullptr);
  vkFreeMemory(device, memory, nullptr);
}
BENCHMARK(BareVulkanEmptyFrame)->Unit(benchmark::kMicrosecond);

// 10,000 writes of 256 bytes into one buffer, then the frame's submission.
void QueueWrites10000x256(benchmark::State& state) {
  auto s = BenchDevice::make();
  constexpr int kWrites = 10000;
  constexpr std::size_t kBytes = 256;
  // One slot of its own for each write, 2,560,000 bytes in all: write 9,999 starts at byte
  // 2,559,744 and ends exactly at the buffer's end.
  auto target = s.device.create_buffer({"rows", kWrites * kBytes, vk::BufferUsage::kStorage | vk::BufferUsage::kCopyDst});
  auto queue = s.device.queue();
  std::vector<std::byte> row(kBytes, std::byte{7});
  // Three untimed rounds of the same work, so that first-use allocations fall before the counter
  // is read.
  for (int i = 0; i < 3; ++i) {
    for (int w = 0; w < kWrites; ++w) queue.write_buffer(target, std::uint64_t(w) * kBytes, row);
    queue.submit();
    s.device.poll(vk::Wait::yes);
  }
  const auto before = allocations.load();
  for (auto _ : state) {
    for (int w = 0; w < kWrites; ++w) queue.write_buffer(target, std::uint64_t(w) * kBytes, row);
    // No command buffer is passed: the submission is there for the queued writes alone.
    queue.submit();
    s.device.poll(vk::Wait::yes);
  }
  // One item is one write, so the reported rate is writes per second and not frames per second.
  state.SetItemsProcessed(state.iterations() * kWrites);
  state.SetBytesProcessed(state.iterations() * kWrites * std::int64_t{kBytes});
  state.counters["allocs/frame"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(QueueWrites10000x256)->Unit(benchmark::kMillisecond);

}  // namespace
