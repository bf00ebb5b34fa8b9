// The window surface under X11 (Xvfb in the test script): presenting, resizing, and failures of
// acquire and present reaching the failure slot.
#include "vey-render/src/vk/surface.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <volk.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <cstdlib>

#include "vey-render/src/gpu/failure_watch.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/support/gpu_test.hpp"

namespace vey_render::vk::test {
namespace {

// Drives a Vulkan window surface through its frame cycle on an SDL window that starts hidden. A
// test configures the surface, acquires a texture, may record and submit a clear of it, then moves
// the texture into present. Setup builds SDL, the GPU objects, the window and the surface in that
// order, and teardown drops the surface before the things it was made from. Failures are scripted
// rather than provoked, and show in the returned status and the device's failure slot.
class Window : public GpuTest {
 protected:
  void SetUp() override {
    // The test script runs these under Xvfb; a plain run without a display skips them.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    GpuTest::SetUp();
    // A failed ASSERT in the base setup returns only from that function, so without this check the
    // code below would go on to use an instance that may not exist.
    if (HasFatalFailure()) return;
    // Hidden at first, so that a test can present both before and after the window is shown. SDL
    // needs the Vulkan flag to make a Vulkan surface on it.
    window_ = SDL_CreateWindow("vey surface test", 0, 0, 64, 48, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    auto surface = Surface::create(*instance_, window_);
    ASSERT_TRUE(surface) << display(surface.error());
    surface_ = std::move(*surface);
  }
  // GoogleTest runs this after a skipped or failed setup too, hence the null checks. The wait
  // comes first, because swapchain images must not be destroyed while the GPU still uses them.
  void TearDown() override {
    if (device_) device_->poll(Wait::yes);
    surface_.reset();
    GpuTest::TearDown();
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  void configure(std::uint32_t width, std::uint32_t height) {
    surface_->configure(*device_, {TextureFormat::Bgra8UnormSrgb, width, height, PresentMode::Fifo});
  }

  SDL_Window* window_ = nullptr;
  std::optional<Surface> surface_;
};

TEST_F(Window, PresentsWhileHiddenAndShown) {
  const auto caps = surface_->capabilities(*adapter_);
  EXPECT_NE(std::ranges::find(caps.formats, TextureFormat::Bgra8UnormSrgb), caps.formats.end());
  EXPECT_NE(std::ranges::find(caps.present_modes, PresentMode::Fifo), caps.present_modes.end());
  configure(64, 48);
  for (int frame = 0; frame < 20; ++frame) {
    // Frames 0 to 9 are presented to the hidden window, 10 to 19 to the shown one, without a
    // reconfigure between.
    if (frame == 10) SDL_ShowWindow(window_);
    auto acquired = surface_->acquire();
    ASSERT_EQ(acquired.status, AcquireStatus::Good) << "frame " << frame;
    ASSERT_TRUE(acquired.texture);
    EXPECT_EQ(acquired.texture->texture.descriptor().size.width, 64u);
    // The frame clears the surface's texture in a render pass, as every frame of the game does.
    auto encoder = device_->create_command_encoder("frame");
    auto pass = encoder.begin_render_pass(
        {"clear", {{acquired.texture->texture, {}, LoadOp::Clear, StoreOp::Store, {0.1, 0.2, 0.3, 1.0}}}, std::nullopt,
         std::nullopt});
    pass.end();
    device_->queue().submit(encoder.finish());
    EXPECT_EQ(surface_->present(std::move(*acquired.texture)), AcquireStatus::Good) << "frame " << frame;
    device_->poll(Wait::no);
  }
}

TEST_F(Window, ResizeMakesTheSurfaceOutdatedUntilReconfigured) {
  configure(64, 48);
  auto first = surface_->acquire();
  ASSERT_EQ(first.status, AcquireStatus::Good);
  (void)surface_->present(std::move(*first.texture));
  SDL_SetWindowSize(window_, 96, 80);
  SDL_PumpEvents();
  bool outdated = false;
  // The X server handles the resize in its own time, so up to ten frames are tried, and the loop
  // ends at the first that reports it.
  for (int frame = 0; frame < 10 && !outdated; ++frame) {
    auto acquired = surface_->acquire();
    if (acquired.status == AcquireStatus::Outdated) {
      outdated = true;
    } else if (acquired.texture) {
      // The mismatch can show at present as well as at acquire, so either one counts. An acquired
      // texture is presented even if its status was not Good.
      const auto status = surface_->present(std::move(*acquired.texture));
      outdated = status == AcquireStatus::Outdated;
    }
    device_->poll(Wait::yes);
  }
  EXPECT_TRUE(outdated);
  configure(96, 80);
  auto after = surface_->acquire();
  ASSERT_EQ(after.status, AcquireStatus::Good);
  EXPECT_EQ(after.texture->texture.descriptor().size.width, 96u);
  EXPECT_EQ(surface_->present(std::move(*after.texture)), AcquireStatus::Good);
}

TEST_F(Window, ScriptedStatusesAreReported) {
  configure(64, 48);
  // The first list holds results for acquire and the second for present. They are used in order,
  // one a call, so the four expectations below depend on their order.
  testing::script_surface(*surface_, {VK_TIMEOUT, VK_ERROR_OUT_OF_DATE_KHR, VK_ERROR_SURFACE_LOST_KHR, VK_SUBOPTIMAL_KHR},
                          {});
  EXPECT_EQ(surface_->acquire().status, AcquireStatus::Timeout);
  EXPECT_EQ(surface_->acquire().status, AcquireStatus::Outdated);
  EXPECT_EQ(surface_->acquire().status, AcquireStatus::Lost);
  EXPECT_EQ(surface_->acquire().status, AcquireStatus::Suboptimal);
  // The script is used up by now: this status comes from the zero size, which leaves nothing to
  // draw on.
  configure(0, 0);
  EXPECT_EQ(surface_->acquire().status, AcquireStatus::Occluded);
}

// Every swapchain image's view, and its view in the plain twin format that the UI draws through,
// are made with the swapchain: a view made at a frame waits on lavapipe's queue lock behind
// whatever holds it (the build workers' pipeline creations), and that frame's present with it.
TEST_F(Window, TheSwapchainsViewsAreMadeWithItAndNoFrameMakesOne) {
  const auto before = testing::views_made(*device_);
  surface_->configure(*device_, {TextureFormat::Bgra8UnormSrgb, 64, 48, PresentMode::Fifo, {TextureFormat::Bgra8Unorm}});
  const auto configured = testing::views_made(*device_);
  EXPECT_GE(configured - before, 2u) << "at least two images, a view each";
  for (int frame = 0; frame < 8; ++frame) {
    auto acquired = surface_->acquire();
    ASSERT_EQ(acquired.status, AcquireStatus::Good) << "frame " << frame;
    const Texture& image = acquired.texture->texture;
    // The plain format is listed only where the device allows such views; without it the second
    // pass is skipped and the count must still hold.
    const bool twin = std::ranges::find(image.descriptor().view_formats, TextureFormat::Bgra8Unorm) !=
                      image.descriptor().view_formats.end();
    auto encoder = device_->create_command_encoder("frame");
    {
      auto pass = encoder.begin_render_pass(
          {"clear", {{image, {}, LoadOp::Clear, StoreOp::Store, {0.1, 0.2, 0.3, 1.0}}}, std::nullopt, std::nullopt});
      pass.end();
    }
    if (twin) {
      // This has to hand back the view made in configure; a newly made one would raise the count
      // checked at the end.
      const Texture plain = device_->create_format_view(image, TextureFormat::Bgra8Unorm);
      ASSERT_TRUE(plain.valid());
      auto pass = encoder.begin_render_pass(
          {"ui", {{plain, {}, LoadOp::Load, StoreOp::Store, {}}}, std::nullopt, std::nullopt});
      pass.end();
    }
    device_->queue().submit(encoder.finish());
    EXPECT_EQ(surface_->present(std::move(*acquired.texture)), AcquireStatus::Good) << "frame " << frame;
    device_->poll(Wait::no);
  }
  EXPECT_EQ(testing::views_made(*device_), configured);
}

// Device loss and memory exhaustion in acquire or present end the run through the failure slot
// instead of being retried every frame.
TEST_F(Window, LossAndOutOfMemoryFromAcquireAndPresentReachTheFailureSlot) {
  configure(64, 48);
  {
    const auto slot = gpu::failure::failure_slot(*device_);
    testing::script_surface(*surface_, {VK_ERROR_OUT_OF_DEVICE_MEMORY}, {});
    EXPECT_EQ(surface_->acquire().status, AcquireStatus::Failed);
    const auto stored = gpu::failure::recorded(slot);
    ASSERT_TRUE(stored && std::holds_alternative<gpu::OutOfMemory>(*stored));
    EXPECT_EQ(std::get<gpu::OutOfMemory>(*stored).source,
              "vkAcquireNextImageKHR failed: out of device memory (VkResult -2)");
  }
  {
    const auto slot = gpu::failure::failure_slot(*device_);
    // Nothing is scripted for this acquire, so it gives a real image for the failing present to
    // take. The script is set after it, with an empty acquire list.
    auto acquired = surface_->acquire();
    ASSERT_EQ(acquired.status, AcquireStatus::Good);
    testing::script_surface(*surface_, {}, {VK_ERROR_OUT_OF_HOST_MEMORY});
    EXPECT_EQ(surface_->present(std::move(*acquired.texture)), AcquireStatus::Failed);
    const auto stored = gpu::failure::recorded(slot);
    ASSERT_TRUE(stored && std::holds_alternative<gpu::OutOfMemory>(*stored));
  }
  {
    const auto slot = gpu::failure::failure_slot(*device_);
    testing::script_surface(*surface_, {VK_ERROR_DEVICE_LOST}, {});
    EXPECT_EQ(surface_->acquire().status, AcquireStatus::Failed);
    const auto stored = gpu::failure::recorded(slot);
    ASSERT_TRUE(stored && std::holds_alternative<gpu::DeviceLost>(*stored));
    EXPECT_EQ(std::get<gpu::DeviceLost>(*stored).message, "vkAcquireNextImageKHR reported the device lost");
  }
}

// The capture hook copies exactly the next presented image, each row whole: a width whose rows
// need padding in the copy shows a wrong stride as zeros or shifted texels.
TEST_F(Window, TheCaptureHoldsTheNextPresentedImageRowByRow) {
  // A row is 70 × 4 = 280 bytes, which a 256-byte copy pitch pads to 512, so 232 bytes of each
  // copied row must be left out of the result.
  SDL_SetWindowSize(window_, 70, 5);
  SDL_PumpEvents();
  configure(70, 5);
  // Linear clear values and their sRGB encodings, in the surface's blue-first order.
  struct Shade {
    double r, g, b;
    std::array<std::uint8_t, 4> bgra;
  };
  // In the first shade, linear red 0.1 encodes to 1.055 × 0.1^(1/2.4) − 0.055 = 0.349, which times
  // 255 is 89, stored third. The three colours differ so that a capture of the wrong frame shows.
  const std::array<Shade, 3> shades{{{0.1, 0.2, 0.3, {149, 124, 89, 255}},
                                     {0.0, 1.0, 0.5, {188, 255, 0, 255}},
                                     {0.9, 0.05, 0.0, {0, 63, 243, 255}}}};
  std::shared_ptr<testing::PresentedImage> capture;
  for (std::size_t frame = 0; frame < shades.size(); ++frame) {
    // Armed between the first present and the second, so frame 1 is the one to be captured, and
    // frame 2 must not overwrite it.
    if (frame == 1) capture = testing::capture_next_present(*surface_);
    auto acquired = surface_->acquire();
    ASSERT_EQ(acquired.status, AcquireStatus::Good);
    auto encoder = device_->create_command_encoder("frame");
    const Shade& s = shades[frame];
    auto pass = encoder.begin_render_pass(
        {"clear", {{acquired.texture->texture, {}, LoadOp::Clear, StoreOp::Store, {s.r, s.g, s.b, 1.0}}},
         std::nullopt, std::nullopt});
    pass.end();
    device_->queue().submit(encoder.finish());
    EXPECT_EQ(surface_->present(std::move(*acquired.texture)), AcquireStatus::Good);
  }
  device_->poll(Wait::yes);
  ASSERT_TRUE(capture->done);
  ASSERT_EQ(capture->status, MapStatus::Success);
  EXPECT_EQ(capture->format, TextureFormat::Bgra8UnormSrgb);
  EXPECT_EQ(capture->width, 70u);
  EXPECT_EQ(capture->height, 5u);
  // 1400 bytes, rows packed without padding, which is what lets the loop below find the channel as
  // i % 4.
  ASSERT_EQ(capture->pixels.size(), 70u * 5u * 4u);
  const auto& want = shades[1].bgra;
  std::size_t off = 0;
  for (std::size_t i = 0; i < capture->pixels.size(); ++i) {
    // One step of difference is allowed for rounding in the sRGB encoding.
    if (std::abs(int(capture->pixels[i]) - int(want[i % 4])) > 1) ++off;
  }
  EXPECT_EQ(off, 0u) << "bytes off the second frame's colour; first texel "
                     << int(capture->pixels[0]) << " " << int(capture->pixels[1]) << " " << int(capture->pixels[2]);
}

}  // namespace
}  // namespace vey_render::vk::test
