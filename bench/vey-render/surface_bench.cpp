// An empty 1280×720 frame on a window (clear and present), through the layer and through bare
// Vulkan on the same device. Needs an X display (run under Xvfb); without one it reports nothing.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <volk.h>
#include <SDL2/SDL_vulkan.h>

#include <cstdlib>
#include <vector>

#include "vey-render/src/gpu/requirements.hpp"
#include "vey-render/src/gpu/vk/device.hpp"
#include "vey-render/src/gpu/vk/instance.hpp"
#include "vey-render/src/gpu/vk/surface.hpp"

namespace {

using namespace vey_render::gpu;

struct Setup {
  vk::Instance instance;
  vk::Adapter adapter;
  vk::Device device;
  SDL_Window* window;

  static std::optional<Setup> make() {
    if (!std::getenv("DISPLAY") || SDL_Init(SDL_INIT_VIDEO) != 0) return std::nullopt;
    auto instance = vk::Instance::create({.debug = false});
    auto adapter = instance->request_adapter();
    auto request = device_descriptor(AdapterProfile::of(*adapter));
    auto device = adapter->request_device(*request);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 1280, 720, SDL_WINDOW_VULKAN);
    return Setup{std::move(*instance), std::move(*adapter), std::move(*device), window};
  }
};

// The frame clears the acquired image in a render pass, as a game frame does (the layer also
// zeroes each acquired image first, as it does every new texture).
void LayerClearAndPresent(benchmark::State& state) {
  auto s = Setup::make();
  if (!s) {
    state.SkipWithError("no display");
    return;
  }
  {
    auto surface = vk::Surface::create(s->instance, s->window);
    surface->configure(s->device, {vk::TextureFormat::Bgra8UnormSrgb, 1280, 720, vk::PresentMode::Immediate});
    for (auto _ : state) {
      auto frame = surface->acquire();
      if (!frame.texture) continue;
      auto encoder = s->device.create_command_encoder();
      auto pass = encoder.begin_render_pass(
          {"clear", {{frame.texture->texture, {}, vk::LoadOp::Clear, vk::StoreOp::Store, {0, 0, 0, 1}}}, std::nullopt,
           std::nullopt});
      pass.end();
      s->device.queue().submit(encoder.finish());
      (void)surface->present(std::move(*frame.texture));
      s->device.poll(vk::Wait::no);
    }
    s->device.poll(vk::Wait::yes);
  }
  SDL_DestroyWindow(s->window);
}
BENCHMARK(LayerClearAndPresent)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BareVulkanClearAndPresent(benchmark::State& state) {
  auto s = Setup::make();
  if (!s) {
    state.SkipWithError("no display");
    return;
  }
  auto instance = static_cast<VkInstance>(s->instance.handle());
  auto device = static_cast<VkDevice>(s->device.handle());
  auto physical = static_cast<VkPhysicalDevice>(s->adapter.handle());
  VkQueue queue;
  vkGetDeviceQueue(device, 0, 0, &queue);
  VkSurfaceKHR surface;
  SDL_Vulkan_CreateSurface(s->window, instance, &surface);
  VkSurfaceCapabilitiesKHR caps;
  vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, surface, &caps);
  VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
  info.surface = surface;
  info.minImageCount = std::max(3u, caps.minImageCount);
  info.imageFormat = VK_FORMAT_B8G8R8A8_SRGB;
  info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
  info.imageExtent = {1280, 720};
  info.imageArrayLayers = 1;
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
  std::vector<VkSemaphore> ready(count);
  for (auto& r : ready) vkCreateSemaphore(device, &sem, nullptr, &r);
  for (auto _ : state) {
    std::uint32_t index;
    vkAcquireNextImageKHR(device, swapchain, UINT64_MAX, VK_NULL_HANDLE, acquired, &index);
    vkWaitForFences(device, 1, &acquired, VK_TRUE, UINT64_MAX);
    vkResetFences(device, 1, &acquired);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(commands, &begin);
    VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = images[index];
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
    const VkClearColorValue zero{};
    vkCmdClearColorImage(commands, images[index], VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &barrier.subresourceRange);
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
  vkDeviceWaitIdle(device);
  for (auto r : ready) vkDestroySemaphore(device, r, nullptr);
  vkDestroyFence(device, acquired, nullptr);
  vkDestroyFence(device, done, nullptr);
  vkDestroyCommandPool(device, pool, nullptr);
  vkDestroySwapchainKHR(device, swapchain, nullptr);
  vkDestroySurfaceKHR(instance, surface, nullptr);
  SDL_DestroyWindow(s->window);
}
BENCHMARK(BareVulkanClearAndPresent)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
