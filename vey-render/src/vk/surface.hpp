#pragma once
// The window's surface: a swapchain of textures to draw into and present.
//
//   auto surface = Surface::create(instance, window);
//   surface->configure(device, {.format = …, .width = w, .height = h, .present_mode = PresentMode::AutoVsync});
//   auto frame = surface->acquire();                 // waits for a free image
//   if (frame.status == AcquireStatus::Outdated) surface->configure(…);   // after a resize
//   … draw into frame.texture, submit …
//   surface->present(std::move(*frame.texture));
//
// A lost device or exhausted memory during acquire or present is reported to the device's
// callbacks (and so to the failure slot) as well as through the status, so a persistent failure
// ends the run instead of being retried frame after frame. Main thread only.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/instance.hpp"
#include "vey-render/src/vk/present_mode.hpp"

struct SDL_Window;

namespace vey_render::vk {

namespace internal {
struct SurfaceState;
}
class Surface;
namespace testing {
// The next acquires or presents of the surface return these results instead of the driver's
// (VkResult values), one per call.
void script_surface(Surface& surface, std::vector<int> acquire_results, std::vector<int> present_results);

// One presented image as the surface held it when it was shown: `width` × `height` texels of four
// bytes in the surface's `format` (blue first for the Bgra formats), rows packed, top row first.
// `done` turns true in the `Device::poll` that completes the copy; `status` then says whether the
// pixels arrived (Success) or the copy was lost (Aborted: a lost device, say).
struct PresentedImage;
// The next image that `present` shows is also copied, at the end of its frame's work, into the
// returned record. One capture at a time: a second call before that present replaces the first.
[[nodiscard]] std::shared_ptr<PresentedImage> capture_next_present(Surface& surface);
}  // namespace testing

enum class AcquireStatus : std::uint8_t {
  Good,
  Suboptimal,  // usable, but the surface would rather be reconfigured
  Timeout,
  Outdated,  // the window changed: configure again
  Lost,      // the surface is gone
  Occluded,  // nothing to draw into (a zero-sized window)
  Failed,    // any other failure; a lost device or exhausted memory also reaches the device's callbacks
};

namespace testing {
struct PresentedImage {
  TextureFormat format = TextureFormat::Bgra8UnormSrgb;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  bool done = false;
  MapStatus status = MapStatus::Aborted;
};
}  // namespace testing

struct SurfaceTexture {
  Texture texture;
  std::uint32_t index = 0;
};

struct Acquired {
  AcquireStatus status = AcquireStatus::Failed;
  std::optional<SurfaceTexture> texture;
};

struct SurfaceConfiguration {
  TextureFormat format = TextureFormat::Bgra8UnormSrgb;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PresentMode present_mode = PresentMode::AutoVsync;
  // The other coding the surface's textures may be viewed in (`TextureDescriptor::view_formats`),
  // where the device allows it (VK_KHR_swapchain_mutable_format); the textures' descriptors list
  // what was allowed.
  std::vector<TextureFormat> view_formats;
};

struct SurfaceExtent {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const SurfaceExtent&, const SurfaceExtent&) = default;
};

struct SurfaceCapabilities {
  std::vector<TextureFormat> formats;
  std::vector<PresentMode> present_modes;
};

class Surface {
 public:
  // Fails with `SurfaceRefused`.
  [[nodiscard]] static std::expected<Surface, SetupError> create(const Instance& instance, SDL_Window* window);

  [[nodiscard]] SurfaceCapabilities capabilities(const Adapter& adapter) const;
  // True when the adapter's queue (its first family) can present to this surface.
  [[nodiscard]] bool presents_from(const Adapter& adapter) const;
  // Makes (or remakes) the swapchain. A zero-sized configuration, or a window that offers no extent
  // (minimised), makes acquire report Occluded; a surface the window system took away, Lost.
  void configure(const Device& device, const SurfaceConfiguration& configuration);
  // The size of the images the last configure got, which is the window system's size of the window
  // where that differs from the size asked for (a full screen that no window manager applied keeps
  // the window as it was); none while there is no swapchain.
  [[nodiscard]] std::optional<SurfaceExtent> extent() const;
  [[nodiscard]] Acquired acquire();
  // Submits what is queued, then shows the texture. Returns the status of the presentation.
  AcquireStatus present(SurfaceTexture&& texture);

 private:
  friend void testing::script_surface(Surface&, std::vector<int>, std::vector<int>);
  friend std::shared_ptr<testing::PresentedImage> testing::capture_next_present(Surface&);
  std::shared_ptr<internal::SurfaceState> state_;
};

}  // namespace vey_render::vk
