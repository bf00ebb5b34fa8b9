// An empty 1280×720 frame on a window (clear and present), through the layer and through bare
// Vulkan on the same device. Needs an X display (run under Xvfb); without one it reports nothing.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <volk.h>
#include <SDL2/SDL_vulkan.h>

#include <cstdlib>
#include <vector>

#include "bench/vey-render/bench_device.hpp"

namespace {

using namespace vey_render::bench;

// The frame driver's empty frame: the acquired image cleared in a render pass (the layer also
// zeroes each acquired image first, as it does every new texture).
void SurfaceClearAndPresent(benchmark::State& state) {
  SDL_Window* window = bench_window();
  if (window == nullptr) {
    state.SkipWithError("no display");
    return;
  }
  {
    // The inner scope ends the surface and the device before the window is destroyed below; a
    // surface must not outlive its window.
    auto s = BenchDevice::make();
    auto surface = vk::Surface::create(s.instance, window);
    // Immediate mode does not wait for the display's refresh, which would otherwise set the frame
    // time. The bare version asks for the same mode, format and size.
    surface->configure(s.device, {vk::TextureFormat::Bgra8UnormSrgb, kWidth, kHeight, vk::PresentMode::Immediate});
    const auto queue = s.device.queue();
    for (auto _ : state) clear_and_present(s.device, queue, *surface);
    // Waits for the last frame's work before the scope tears down what it uses.
    s.device.poll(vk::Wait::yes);
  }
  SDL_DestroyWindow(window);
}
// Wall-clock time is reported because a frame is largely spent waiting, which the thread's CPU
// time would miss.
BENCHMARK(SurfaceClearAndPresent)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BareVulkanClearAndPresent(benchmark::State& state) {
  SDL_Window* window = bench_window();
  if (window == nullptr) {
    state.SkipWithError("no display");
    return;
  }
  auto s = BenchDevice::make();
  // These handles are borrowed from `s`, which still owns them, so the cleanup at the end destroys
  // only what is created here.
  auto instance = static_cast<VkInstance>(s.instance.handle());
  auto device = static_cast<VkDevice>(s.device.handle());
  auto physical = static_cast<VkPhysicalDevice>(s.adapter.handle());
  VkQueue queue;
  // Queue 0 of family 0 is used throughout; the command pool below leaves its family index at zero
  // and so matches it.
  vkGetDeviceQueue(device, 0, 0, &queue);
  VkSurfaceKHR surface;
  SDL_Vulkan_CreateSurface(window, instance, &surface);
  VkSurfaceCapabilitiesKHR caps;
  vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, surface, &caps);
  VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
  info.surface = surface;
  // Asks for three images, or more if the surface demands it: a minimum of 2 gives 3, a minimum of
  // 4 gives 4. The driver may still create more, so the real count is queried afterwards.
  info.minImageCount = std::max(3u, caps.minImageCount);
  info.imageFormat = VK_FORMAT_B8G8R8A8_SRGB;
  info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
  info.imageExtent = {kWidth, kHeight};
  info.imageArrayLayers = 1;
  // The transfer usage is required by `vkCmdClearColorImage`, which writes the image outside a
  // render pass.
  info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  info.preTransform = caps.currentTransform;
  info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  info.presentMode = VK_PRESENT_MODE_IMMEDIATE_KHR;
  info.clipped = VK_TRUE;
  VkSwapchainKHR swapchain;
  vkCreateSwapchainKHR(device, &info, nullptr, &swapchain);
  std::uint32_t count = 0;
  vkGetSwapchainImagesKHR(device, swapchain, &count, nullptr);
  std::vector<VkImage> images(count);
  vkGetSwapchainImagesKHR(device, swapchain, &count, images.data());
  VkCommandPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  // With this flag `vkBeginCommandBuffer` resets the buffer implicitly, so a single one can be
  // recorded again each frame.
  pool_info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  VkCommandPool pool;
  vkCreateCommandPool(device, &pool_info, nullptr, &pool);
  VkCommandBufferAllocateInfo cb{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  cb.commandPool = pool;
  cb.commandBufferCount = 1;
  VkCommandBuffer commands;
  vkAllocateCommandBuffers(device, &cb, &commands);
  VkFenceCreateInfo fence_info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
  VkFence acquired, done;
  vkCreateFence(device, &fence_info, nullptr, &acquired);
  vkCreateFence(device, &fence_info, nullptr, &done);
  VkSemaphoreCreateInfo sem{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  // There is one semaphore per swapchain image because the `done` fence says nothing about when
  // the present has finished waiting. Once an image is acquired again, its earlier present is over
  // and its semaphore can be signalled anew.
  std::vector<VkSemaphore> ready(count);
  for (auto& r : ready) vkCreateSemaphore(device, &sem, nullptr, &r);
  for (auto _ : state) {
    std::uint32_t index;
    // The acquire signals a fence that the CPU waits on, so the image is free before recording
    // starts and the submit needs no wait semaphore.
    vkAcquireNextImageKHR(device, swapchain, UINT64_MAX, VK_NULL_HANDLE, acquired, &index);
    vkWaitForFences(device, 1, &acquired, VK_TRUE, UINT64_MAX);
    vkResetFences(device, 1, &acquired);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(commands, &begin);
    VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    // The undefined old layout discards the previous contents, which the clear overwrites anyway.
    // It also lets one barrier serve both an image's first use and its later ones.
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = images[index];
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
    const VkClearColorValue zero{};
    vkCmdClearColorImage(commands, images[index], VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &barrier.subresourceRange);
    // The second transition makes the clear's writes available and moves the image to the layout
    // presenting requires. No destination access is named, since the semaphore handles visibility
    // to the presentation engine.
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = 0;
    barrier.oldLayout = VK_IMAGE_LAYOUT_GENERAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr,
                         0, nullptr, 1, &barrier);
    vkEndCommandBuffer(commands);
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &ready[index];
    vkQueueSubmit(queue, 1, &submit, done);
    VkPresentInfoKHR present{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &ready[index];
    present.swapchainCount = 1;
    present.pSwapchains = &swapchain;
    present.pImageIndices = &index;
    vkQueuePresentKHR(queue, &present);
    vkWaitForFences(device, 1, &done, VK_TRUE, UINT64_MAX);  // one frame in flight, as the command buffer is reused
    vkResetFences(device, 1, &done);
  }
  // The fence covered the submits but not the presents, so the device must go idle before the
  // semaphores and swapchain are destroyed.
  vkDeviceWaitIdle(device);
  for (auto r : ready) vkDestroySemaphore(device, r, nullptr);
  vkDestroyFence(device, acquired, nullptr);
  vkDestroyFence(device, done, nullptr);
  // Destroying the pool also frees its command buffer. The order after it is fixed: swapchain
  // before surface, surface before window.
  vkDestroyCommandPool(device, pool, nullptr);
  vkDestroySwapchainKHR(device, swapchain, nullptr);
  vkDestroySurfaceKHR(instance, surface, nullptr);
  SDL_DestroyWindow(window);
}
BENCHMARK(BareVulkanClearAndPresent)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
