/*
 * Carries frames from the renderer to a window through a Vulkan swapchain. `create` makes only the
 * window's surface; `configure` builds the swapchain with a texture, views and a semaphore per
 * image, and has to succeed before `acquire` can hand out an image. `acquire` waits on the CPU
 * until an image is free, and `present` takes it back, records its change of layout, submits that
 * and queues the presentation. They all work on one `SurfaceState`, in which the image index ties
 * images, textures and semaphores together. The functions in `testing` put scripted results in
 * place of the driver's and capture a presented image.
 */
#include "vey-render/src/vk/surface.hpp"

#include <volk.h>
// SDL's Vulkan header after volk, so that it takes volk's declarations.
#include <SDL2/SDL_vulkan.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

#include <fmt/format.h>

#include "vey-render/src/vk/internal.hpp"

namespace vey_render::vk {

namespace internal {

// Everything a `Surface` refers to. The shared pointers to the instance and device cores keep both
// alive until the handles made from them are destroyed.
struct SurfaceState {
  std::shared_ptr<InstanceCore> instance;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  std::shared_ptr<DeviceCore> device;
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  std::vector<VkImage> images;
  // One per image, made with the swapchain and kept while it lives, its view and its views in the
  // other formats (`format_views`, given back by create_format_view) with it. lavapipe makes a view
  // under its queue's lock: a view made each frame waited behind whatever the queue thread ran (a
  // compile: seconds, measured at a cold start), and one made at an image's first acquire waited
  // behind the build workers' pipeline creations, which hold that lock too (0.1-0.4 s, the longest
  // gap between the first presents of a warm start).
  std::vector<std::shared_ptr<TextureState>> textures;
  std::vector<std::shared_ptr<TextureState>> format_views;
  std::vector<VkSemaphore> ready;  // one per image: its drawing is done, presentation may start
  // One fence serves every image, because `acquire` waits for it and resets it before returning.
  VkFence acquired = VK_NULL_HANDLE;
  SurfaceConfiguration configuration;
  std::vector<TextureFormat> view_formats;  // of the swapchain's images, as it was made
  std::deque<int> scripted_acquire;
  std::deque<int> scripted_present;
  std::shared_ptr<testing::PresentedImage> capture;  // armed by the test hook for the next present
  bool lost = false;  // the window system took the surface away: acquire reports Lost from now on

  // Waits for the GPU first, as queued work may still use the semaphores and images. The textures
  // are let go before the swapchain, which owns the images they refer to. Without a device no
  // swapchain was ever made.
  void drop_swapchain() {
    if (!device) return;
    vkDeviceWaitIdle(device->device);
    for (VkSemaphore s : ready) vkDestroySemaphore(device->device, s, nullptr);
    ready.clear();
    images.clear();
    format_views.clear();
    textures.clear();
    if (swapchain) vkDestroySwapchainKHR(device->device, swapchain, nullptr);
    swapchain = VK_NULL_HANDLE;
  }

  // Vulkan wants the swapchain destroyed before its surface. The members, and with them the device
  // and instance cores, are released only after this body has run.
  ~SurfaceState() {
    drop_swapchain();
    if (device && acquired) vkDestroyFence(device->device, acquired, nullptr);
    if (surface) vkDestroySurfaceKHR(instance->instance, surface, nullptr);
  }
};

}  // namespace internal

namespace {

// Formats without a counterpart give none, and `capabilities` leaves them out.
std::optional<TextureFormat> format_of(VkFormat f) {
  switch (f) {
    case VK_FORMAT_B8G8R8A8_SRGB: return TextureFormat::Bgra8UnormSrgb;
    case VK_FORMAT_B8G8R8A8_UNORM: return TextureFormat::Bgra8Unorm;
    case VK_FORMAT_R8G8B8A8_SRGB: return TextureFormat::Rgba8UnormSrgb;
    case VK_FORMAT_R8G8B8A8_UNORM: return TextureFormat::Rgba8Unorm;
    case VK_FORMAT_R16G16B16A16_SFLOAT: return TextureFormat::Rgba16Float;
    default: return std::nullopt;
  }
}

std::optional<PresentMode> mode_of(VkPresentModeKHR m) {
  switch (m) {
    case VK_PRESENT_MODE_FIFO_KHR: return PresentMode::Fifo;
    case VK_PRESENT_MODE_FIFO_RELAXED_KHR: return PresentMode::FifoRelaxed;
    case VK_PRESENT_MODE_IMMEDIATE_KHR: return PresentMode::Immediate;
    case VK_PRESENT_MODE_MAILBOX_KHR: return PresentMode::Mailbox;
    default: return std::nullopt;
  }
}

// Maps a wish to a mode the surface offers. FIFO is returned without a look at the list because
// Vulkan requires every presentable surface to support it. A wish for `Mailbox` where only FIFO
// and immediate are offered gives FIFO, not immediate.
VkPresentModeKHR choose(PresentMode wanted, const std::vector<VkPresentModeKHR>& offered) {
  const auto has = [&](VkPresentModeKHR m) { return std::ranges::find(offered, m) != offered.end(); };
  switch (wanted) {
    case PresentMode::AutoVsync: return has(VK_PRESENT_MODE_FIFO_RELAXED_KHR) ? VK_PRESENT_MODE_FIFO_RELAXED_KHR : VK_PRESENT_MODE_FIFO_KHR;
    case PresentMode::AutoNoVsync:
      // Immediate is preferred to mailbox; FIFO, which does wait for the display, is the last
      // resort.
      if (has(VK_PRESENT_MODE_IMMEDIATE_KHR)) return VK_PRESENT_MODE_IMMEDIATE_KHR;
      if (has(VK_PRESENT_MODE_MAILBOX_KHR)) return VK_PRESENT_MODE_MAILBOX_KHR;
      return VK_PRESENT_MODE_FIFO_KHR;
    case PresentMode::Fifo: return VK_PRESENT_MODE_FIFO_KHR;
    case PresentMode::FifoRelaxed: return has(VK_PRESENT_MODE_FIFO_RELAXED_KHR) ? VK_PRESENT_MODE_FIFO_RELAXED_KHR : VK_PRESENT_MODE_FIFO_KHR;
    case PresentMode::Immediate: return has(VK_PRESENT_MODE_IMMEDIATE_KHR) ? VK_PRESENT_MODE_IMMEDIATE_KHR : VK_PRESENT_MODE_FIFO_KHR;
    case PresentMode::Mailbox: return has(VK_PRESENT_MODE_MAILBOX_KHR) ? VK_PRESENT_MODE_MAILBOX_KHR : VK_PRESENT_MODE_FIFO_KHR;
  }
  return VK_PRESENT_MODE_FIFO_KHR;
}

// The texture of swapchain image `index`, its view not made yet.
std::shared_ptr<internal::TextureState> image_texture(const internal::SurfaceState& s, std::uint32_t index) {
  auto made = std::make_shared<internal::TextureState>();
  auto& t = *made;
  t.core = s.device;
  // The swapchain owns the image and frees it, so the texture must not.
  t.owned = false;
  t.image = s.images[index];
  t.format = internal::vk_format(s.configuration.format);
  t.aspects = VK_IMAGE_ASPECT_COLOR_BIT;
  t.descriptor = {"surface",
                  {s.configuration.width, s.configuration.height, 1},
                  1,
                  1,
                  TextureDimension::D2,
                  s.configuration.format,
                  TextureUsage::kRenderAttachment | TextureUsage::kCopySrc | TextureUsage::kCopyDst,
                  s.view_formats};
  return made;
}

// The status for a failed acquire or present. Device loss and memory exhaustion also go to the
// device's callbacks: they do not pass, so the frame after ends through the failure slot rather
// than retrying forever. Any other failure is only reported here, and the frame is tried again.
AcquireStatus failure_status(internal::DeviceCore& core, VkResult r, std::string_view call) {
  switch (r) {
    // A success code in Vulkan: `acquire` handles it before it gets here, so it comes from
    // `present`.
    case VK_SUBOPTIMAL_KHR: return AcquireStatus::Suboptimal;
    case VK_TIMEOUT:
    case VK_NOT_READY: return AcquireStatus::Timeout;
    case VK_ERROR_OUT_OF_DATE_KHR: return AcquireStatus::Outdated;
    case VK_ERROR_SURFACE_LOST_KHR: return AcquireStatus::Lost;
    case VK_ERROR_DEVICE_LOST:
    case VK_ERROR_OUT_OF_HOST_MEMORY:
    case VK_ERROR_OUT_OF_DEVICE_MEMORY:
      core.failed(r, call);
      return AcquireStatus::Failed;
    default:
      return AcquireStatus::Failed;
  }
}

// Rows of a copy out of a texture lie this many bytes apart at least.
constexpr std::uint32_t kCopyRowAlignment = 256;

// Copies a presented texture into a new read-back buffer, rows padded to the copy alignment.
Buffer copy_out(const Device& device, CommandEncoder& encoder, const Texture& texture) {
  const auto& size = texture.descriptor().size;
  // Rounds the row up to a multiple of 256: a width of 100 takes 400 bytes, so rows lie 512 apart.
  const std::uint32_t row = (size.width * 4 + kCopyRowAlignment - 1) / kCopyRowAlignment * kCopyRowAlignment;
  Buffer buffer = device.create_buffer(
      {"presented image", std::uint64_t{row} * size.height, BufferUsage::kMapRead | BufferUsage::kCopyDst});
  encoder.copy_texture_to_buffer(texture, 0, buffer, 0, row);
  return buffer;
}

// The capture's pixels from the mapped read-back buffer, rows packed.
void fill(testing::PresentedImage& capture, const Buffer& buffer, MapStatus status) {
  capture.done = true;
  capture.status = status;
  // The height is a divisor just below, so zero leaves here too.
  if (status != MapStatus::Success || capture.height == 0) return;
  // `copy_out` sized the buffer as row times height, so dividing gives the padded row back. For
  // 100 by 50 pixels, 25600 / 50 = 512, of which 400 are copied per row.
  const std::uint64_t row = buffer.size() / capture.height;
  const auto bytes = buffer.mapped_range(0, buffer.size());
  const std::size_t packed = std::size_t{capture.width} * 4;
  capture.pixels.resize(packed * capture.height);
  for (std::uint32_t y = 0; y < capture.height; ++y) {
    std::memcpy(capture.pixels.data() + y * packed, bytes.data() + y * row, packed);
  }
  buffer.unmap();
}

}  // namespace

// The handle goes into the state only after success, so a failed call leaves the state's
// destructor nothing to destroy.
std::expected<Surface, SetupError> Surface::create(const Instance& instance, SDL_Window* window) {
  auto state = std::make_shared<internal::SurfaceState>();
  state->instance = internal::instance_core(instance);
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  if (!SDL_Vulkan_CreateSurface(window, state->instance->instance, &surface)) {
    return std::unexpected(setup_error::SurfaceRefused{SDL_GetError()});
  }
  state->surface = surface;
  Surface s;
  s.state_ = std::move(state);
  return s;
}

// Each list is asked for twice: first for its length, then for its items.
SurfaceCapabilities Surface::capabilities(const Adapter& adapter) const {
  auto physical = static_cast<VkPhysicalDevice>(adapter.handle());
  SurfaceCapabilities caps;
  std::uint32_t count = 0;
  vkGetPhysicalDeviceSurfaceFormatsKHR(physical, state_->surface, &count, nullptr);
  std::vector<VkSurfaceFormatKHR> formats(count);
  vkGetPhysicalDeviceSurfaceFormatsKHR(physical, state_->surface, &count, formats.data());
  for (const auto& f : formats) {
    // `configure` asks for the sRGB non-linear colour space in every case, so a format offered
    // only with another one would be of no use.
    if (auto ours = format_of(f.format); ours && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) caps.formats.push_back(*ours);
  }
  vkGetPhysicalDeviceSurfacePresentModesKHR(physical, state_->surface, &count, nullptr);
  std::vector<VkPresentModeKHR> modes(count);
  vkGetPhysicalDeviceSurfacePresentModesKHR(physical, state_->surface, &count, modes.data());
  // The two automatic modes are listed whatever the surface offers, since `choose` can resolve
  // both to FIFO.
  caps.present_modes = {PresentMode::AutoVsync, PresentMode::AutoNoVsync};
  for (auto m : modes) {
    if (auto ours = mode_of(m)) caps.present_modes.push_back(*ours);
  }
  return caps;
}

// Asks about queue family 0. A query that fails counts as "cannot present".
bool Surface::presents_from(const Adapter& adapter) const {
  VkBool32 supported = VK_FALSE;
  const VkResult r = vkGetPhysicalDeviceSurfaceSupportKHR(static_cast<VkPhysicalDevice>(adapter.handle()), 0,
                                                          state_->surface, &supported);
  return r == VK_SUCCESS && supported == VK_TRUE;
}

// Replaces the swapchain and all that hangs on it. With a size of zero or after a failure there is
// no swapchain, and `acquire` reports Occluded, or Lost once the surface is gone, until a later
// call succeeds in making one.
void Surface::configure(const Device& device, const SurfaceConfiguration& configuration) {
  auto& s = *state_;
  const auto& core = internal::core_of(device);
  // The swapchain, semaphores and fence belong to the device that made them, so they are destroyed
  // with the old one before `s.device` changes.
  if (s.device != core) {
    s.drop_swapchain();
    if (s.device && s.acquired) vkDestroyFence(s.device->device, s.acquired, nullptr);
    s.device = core;
    VkFenceCreateInfo fence{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    vkCreateFence(core->device, &fence, nullptr, &s.acquired);
  }
  s.configuration = configuration;
  // Kept aside to be passed on as `oldSwapchain`, which lets the driver reuse its resources. From
  // here each way out has to destroy it. After a change of device it is already null.
  VkSwapchainKHR old = s.swapchain;
  // The semaphores and textures dropped next may still be in use by frames on their way.
  vkDeviceWaitIdle(core->device);
  for (VkSemaphore r : s.ready) vkDestroySemaphore(core->device, r, nullptr);
  s.ready.clear();
  s.images.clear();
  s.format_views.clear();
  s.textures.clear();
  s.swapchain = VK_NULL_HANDLE;
  if (configuration.width == 0 || configuration.height == 0) {
    if (old) vkDestroySwapchainKHR(core->device, old, nullptr);
    return;
  }
  VkSurfaceCapabilitiesKHR caps{};
  if (const VkResult r = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(core->physical, s.surface, &caps); r != VK_SUCCESS) {
    if (old) vkDestroySwapchainKHR(core->device, old, nullptr);
    // A lost surface is no fault of the device: it is only remembered, and `acquire` reports it.
    // Other failures go to the device's callbacks.
    if (r == VK_ERROR_SURFACE_LOST_KHR) {
      s.lost = true;
    } else {
      core->failed(r, "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
    }
    return;
  }
  // A minimised window may offer no extent at all: nothing to draw into until the next configure.
  if (caps.maxImageExtent.width == 0 || caps.maxImageExtent.height == 0) {
    if (old) vkDestroySwapchainKHR(core->device, old, nullptr);
    return;
  }
  std::uint32_t count = 0;
  vkGetPhysicalDeviceSurfacePresentModesKHR(core->physical, s.surface, &count, nullptr);
  std::vector<VkPresentModeKHR> modes(count);
  vkGetPhysicalDeviceSurfacePresentModesKHR(core->physical, s.surface, &count, modes.data());

  VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
  info.surface = s.surface;
  // Asks for three images, or more if the surface's minimum is higher. A maximum of 0 means no
  // limit: bounds of 2 and 2 give 2, 4 and 0 give 4.
  info.minImageCount = std::max(3u, caps.minImageCount);
  if (caps.maxImageCount) info.minImageCount = std::min(info.minImageCount, caps.maxImageCount);
  info.imageFormat = internal::vk_format(configuration.format);
  info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
  // A window may have been resized since the size was read, so it is brought into the surface's
  // present bounds: 1920 against a maximum of 1280 gives 1280.
  info.imageExtent = {std::clamp(configuration.width, caps.minImageExtent.width, caps.maxImageExtent.width),
                      std::clamp(configuration.height, caps.minImageExtent.height, caps.maxImageExtent.height)};
  info.imageArrayLayers = 1;
  info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.preTransform = caps.currentTransform;
  info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  info.presentMode = choose(configuration.present_mode, modes);
  info.clipped = VK_TRUE;
  info.oldSwapchain = old;
  // The swapchain's own format has to be in the list. `format_list` points into this vector, so it
  // must live and stay unchanged until the swapchain is made.
  std::vector<VkFormat> formats{info.imageFormat};
  s.view_formats.clear();
  if (core->mutable_swapchain) {
    for (const TextureFormat f : configuration.view_formats) {
      // Only the sRGB twin of the configured format is accepted; other requested view formats are
      // passed over without an error.
      if (f == configuration.format || srgb_twin(configuration.format) != f) continue;
      formats.push_back(internal::vk_format(f));
      s.view_formats.push_back(f);
    }
  }
  VkImageFormatListCreateInfo format_list{VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO};
  // With just its own format the swapchain needs neither the mutable flag nor the list.
  if (formats.size() > 1) {
    info.flags |= VK_SWAPCHAIN_CREATE_MUTABLE_FORMAT_BIT_KHR;
    format_list.viewFormatCount = static_cast<std::uint32_t>(formats.size());
    format_list.pViewFormats = formats.data();
    info.pNext = &format_list;
  }
  const VkResult r = vkCreateSwapchainKHR(core->device, &info, nullptr, &s.swapchain);
  // Creating the new swapchain retires the old one even when the call fails, so it is destroyed
  // before the result is looked at.
  if (old) vkDestroySwapchainKHR(core->device, old, nullptr);
  if (r != VK_SUCCESS) {
    s.swapchain = VK_NULL_HANDLE;
    if (r == VK_ERROR_SURFACE_LOST_KHR) {
      s.lost = true;
    } else {
      core->failed(r, "vkCreateSwapchainKHR");
    }
    return;
  }
  // The clamped size replaces the requested one, for `extent` and for the textures' descriptors.
  // It has to be set before `image_texture` reads it below.
  s.configuration.width = info.imageExtent.width;
  s.configuration.height = info.imageExtent.height;
  // The driver may make more images than were asked for, so everything per image is sized by this
  // count.
  vkGetSwapchainImagesKHR(core->device, s.swapchain, &count, nullptr);
  s.images.resize(count);
  vkGetSwapchainImagesKHR(core->device, s.swapchain, &count, s.images.data());
  VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  s.ready.resize(count);
  // A semaphore per image and not per frame: presentation gives no signal when it has waited on
  // one, but once the image is acquired again its semaphore is free for reuse.
  for (auto& ready : s.ready) vkCreateSemaphore(core->device, &semaphore, nullptr, &ready);
  for (std::uint32_t i = 0; i < count; ++i) {
    auto texture = image_texture(s, i);
    // Called so that the view is made now and not in a frame; the handle itself is not needed
    // here.
    static_cast<void>(internal::view_of(*texture));
    for (const TextureFormat f : s.view_formats) {
      auto view = internal::view_state(texture);
      // The format is changed before `view_of` runs, so that the view is made in the twin format.
      view->format = internal::vk_format(f);
      view->descriptor.format = f;
      static_cast<void>(internal::view_of(*view));
      // Has to come before the move into the list, which leaves `view` empty.
      texture->kept_format_view = view;
      s.format_views.push_back(std::move(view));
    }
    // Pushed in image order, since `acquire` looks textures up by the index the driver gives.
    s.textures.push_back(std::move(texture));
  }
}

// The size after clamping, which may differ from the one asked for; none while there is no
// swapchain.
std::optional<SurfaceExtent> Surface::extent() const {
  const auto& s = *state_;
  if (s.swapchain == VK_NULL_HANDLE) return std::nullopt;
  return SurfaceExtent{s.configuration.width, s.configuration.height};
}

// Gives a texture only with Good or Suboptimal; each other status comes without one, and the frame
// has nothing to draw into.
Acquired Surface::acquire() {
  auto& s = *state_;
  if (s.lost) return {AcquireStatus::Lost, std::nullopt};
  // Not configured yet, configured with a size of zero, or the last configure failed.
  if (!s.device || !s.swapchain) return {AcquireStatus::Occluded, std::nullopt};
  auto& core = *s.device;
  std::uint32_t index = 0;
  VkResult r;
  std::optional<VkResult> scripted;
  // Each call uses up one scripted result; once they run out the driver's own results count again.
  if (!s.scripted_acquire.empty()) {
    scripted = static_cast<VkResult>(s.scripted_acquire.front());
    s.scripted_acquire.pop_front();
  }
  // A scripted success still takes a real image, so that it can be presented.
  if (scripted && *scripted != VK_SUCCESS && *scripted != VK_SUBOPTIMAL_KHR) {
    r = *scripted;
  } else {
    // Waits up to one second, given in nanoseconds, for an image. On a timeout the fence is not
    // signalled, so it needs no reset.
    r = vkAcquireNextImageKHR(core.device, s.swapchain, 1'000'000'000ull, VK_NULL_HANDLE, s.acquired, &index);
    if (r == VK_SUCCESS || r == VK_SUBOPTIMAL_KHR) {
      // The CPU waits here for the image, so that nothing of the frame needs a semaphore for it.
      vkWaitForFences(core.device, 1, &s.acquired, VK_TRUE, UINT64_MAX);
      // The next acquire must be given an unsignalled fence.
      vkResetFences(core.device, 1, &s.acquired);
      if (scripted) r = *scripted;
    }
  }
  if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) return {failure_status(core, r, "vkAcquireNextImageKHR"), std::nullopt};
  if (index >= s.textures.size()) return {AcquireStatus::Lost, std::nullopt};

  SurfaceTexture out;
  out.index = index;
  // The texture made by `configure` is shared, not copied, so each acquire of this index hands out
  // the same state and views.
  out.texture.state_ = s.textures[index];
  // The image is cleared before the frame draws into it, as a new texture is.
  internal::owe_zeroing(core, out.texture.state_);
  return {r == VK_SUBOPTIMAL_KHR ? AcquireStatus::Suboptimal : AcquireStatus::Good, std::move(out)};
}

// Ends the frame: an extra command buffer follows the work submitted before it, moves the image to
// the presentation layout and signals the semaphore that the presentation waits on.
AcquireStatus Surface::present(SurfaceTexture&& texture) {
  auto& s = *state_;
  if (!s.device || !s.swapchain || !texture.texture.state_ || texture.index >= s.images.size()) return AcquireStatus::Lost;
  auto& core = *s.device;
  // The image goes from the general layout to the presentation layout at the end of the frame's
  // queue work, which then signals the image's semaphore.
  Device device = internal::make_device_view(s.device);
  auto encoder = device.create_command_encoder();
  // Taking the capture also disarms it, so one request captures one present.
  const auto capture = std::exchange(s.capture, nullptr);
  std::optional<Buffer> captured;
  if (capture) {
    const auto& d = texture.texture.descriptor();
    capture->format = d.format;
    capture->width = d.size.width;
    capture->height = d.size.height;
    // Recorded before the barrier, while the image is still in the general layout.
    captured = copy_out(device, encoder, texture.texture);
  }
  VkImageMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
  // Waits for every earlier command and its writes. No destination stage is named, because the
  // presentation waits on the semaphore and not on a stage of this queue.
  barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
  barrier.dstStageMask = VK_PIPELINE_STAGE_2_NONE;
  barrier.oldLayout = VK_IMAGE_LAYOUT_GENERAL;
  barrier.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = s.images[texture.index];
  barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  auto recording = internal::recording_of(encoder);
  VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dependency.imageMemoryBarrierCount = 1;
  dependency.pImageMemoryBarriers = &barrier;
  vkCmdPipelineBarrier2(recording->commands, &dependency);
  // The recording holds on to the texture, which must outlast the commands that name its image.
  recording->retain(texture.texture.state_);
  recording->used_textures.push_back(texture.texture.state_);
  vkEndCommandBuffer(recording->commands);
  // The command buffer is ended directly here and passed straight to `submit`, so the marks of a
  // finished and submitted encoder are set by hand.
  recording->finished = true;
  recording->submitted = true;
  internal::submit(core, recording, s.ready[texture.index]);
  // Requested after the submission that holds the copy. The callback owns a copy of the buffer
  // handle and of the shared capture, so both last until it has run, though this function has long
  // returned.
  if (captured) captured->map_async(0, captured->size(), [buffer = *captured, capture](MapStatus status) {
    fill(*capture, buffer, status);
  });

  // Stands as the result if the device is lost by now, in which case nothing is presented.
  VkResult r = VK_ERROR_DEVICE_LOST;
  if (!core.lost.load()) {
    VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &s.ready[texture.index];
    info.swapchainCount = 1;
    info.pSwapchains = &s.swapchain;
    info.pImageIndices = &texture.index;
    r = vkQueuePresentKHR(core.queue, &info);
  }
  if (!s.scripted_present.empty()) {
    // Replaces the result after the real present, so the image has gone back to the swapchain. A
    // scripted failure in `acquire`, by contrast, skips the driver's call.
    r = static_cast<VkResult>(s.scripted_present.front());
    s.scripted_present.pop_front();
  }
  if (r == VK_SUCCESS) return AcquireStatus::Good;
  return failure_status(core, r, "vkQueuePresentKHR");
}

namespace testing {

// The numbers are VkResult values, used up one per call, and replace scripts left from before.
// Acquire results of 0 and -4 let the first acquire go as normal and make the second fail as a
// lost device.
void script_surface(Surface& surface, std::vector<int> acquire_results, std::vector<int> present_results) {
  surface.state_->scripted_acquire.assign(acquire_results.begin(), acquire_results.end());
  surface.state_->scripted_present.assign(present_results.begin(), present_results.end());
}

// The result is filled later, by the read-back of the next present: wait for its `done`. A second
// call before that present takes the place of the first, whose image is then never filled.
std::shared_ptr<PresentedImage> capture_next_present(Surface& surface) {
  auto& s = *surface.state_;
  auto capture = std::make_shared<PresentedImage>();
  s.capture = capture;
  return capture;
}

}  // namespace testing

}  // namespace vey_render::vk
