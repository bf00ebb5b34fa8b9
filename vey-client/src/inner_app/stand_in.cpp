/*
 * Provides a small InnerApp that only clears its window to one colour, with GPU objects of its
 * own. `build_stand_in` creates those objects, configures the surface, draws a first frame and
 * shows the window; afterwards window events lead to `configure` and `frame`. The surface must be
 * configured before a frame is acquired from it. GPU failures reach the caller through a slot tied
 * to the device, which `frame` reads at its end.
 */
#include "vey-client/src/inner_app/stand_in.hpp"

#include <optional>

#include "vey-client/src/notice/player_notice.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-client/src/play/graphics/graphics.hpp"
#include "vey-client/src/play/window_mode/window_mode.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-render/src/gpu/failure.hpp"
#include "vey-render/src/gpu/requirements.hpp"
#include "vey-render/src/gpu/vk/device.hpp"
#include "vey-render/src/gpu/vk/instance.hpp"
#include "vey-render/src/gpu/vk/surface.hpp"

namespace vey_client::inner_app {

VEY_LOG_TARGET("vey_client::inner_app");

namespace {

namespace vk = vey_render::gpu::vk;
using vey_common::isolation::tree::SpawnTreeNode;
using os::event_loop::Clock;
namespace window_event = os::event_loop::window_event;

// The colour the stand-in clears the window to.
constexpr vk::Color kClear{0.02, 0.03, 0.06, 1.0};

// The declaration order matters twice: members are destroyed in reverse, and `make_gpu` fills them
// by position.
struct Gpu {
  vk::Instance instance;
  vk::Adapter adapter;
  vk::Device device;
  vk::Surface surface;
  vey_render::gpu::failure::Slot failure;
};

class StandIn final : public InnerApp {
 public:
  StandIn(std::shared_ptr<os::event_loop::Window> window, std::unique_ptr<Gpu> gpu, StandInChecks checks)
      : window_(std::move(window)), gpu_(std::move(gpu)), checks_(std::move(checks)), latest_wake_(Clock::now()) {}
  // The GPU's members go in reverse order: the surface before the device, the instance last.
  ~StandIn() override {
    // Waits on the device before anything is torn down, so that work already submitted can finish
    // while its resources still exist.
    gpu_->device.poll(vk::Wait::yes);
    if (!checks_.on_drop) return;
    // The instance is moved out to outlive the device and the surface. Validation messages raised
    // while those are destroyed are then still there for `on_drop` to read.
    vk::Instance instance = std::move(gpu_->instance);
    gpu_.reset();
    checks_.on_drop(instance.validation_messages(), instance.last_validation_message());
  }

  std::expected<void, InnerAppFailure> idle(const SpawnTreeNode&) override {
    latest_wake_ = Clock::now();
    return {};
  }

  std::expected<Step, InnerAppFailure> window_event(const SpawnTreeNode&,
                                                    const os::event_loop::WindowEvent& event) override {
    if (std::holds_alternative<window_event::CloseRequested>(event)) return Step::Quit;
    if (const auto* resized = std::get_if<window_event::Resized>(&event)) {
      configure(*resized);
      if (resized->width != 0 && resized->height != 0) window_->request_redraw();
    } else if (const auto* occluded = std::get_if<window_event::Occluded>(&event); occluded && !occluded->occluded) {
      window_->request_redraw();
    } else if (std::holds_alternative<window_event::RedrawRequested>(event)) {
      // Only a failure matters here; whether the frame was drawn is ignored and no further redraw
      // is asked. The picture is static, so the window is cleared again only when an event calls
      // for it.
      VEY_TRY(frame());
    }
    return Step::Continue;
  }

  void mouse_motion(const os::event_loop::MouseMotion&) override {}
  bool session_under_way() const override { return false; }
  Instant latest_wake() const override { return latest_wake_; }
  void hide_window() override { window_->set_visible(false); }

  void configure(window_event::Resized size) {
    size_ = size;
    // Fifo is the present mode that Vulkan requires a surface to support, so it needs no query.
    // With an sRGB format the clear colour is given in linear values and encoded when stored.
    gpu_->surface.configure(gpu_->device, {vk::TextureFormat::Bgra8UnormSrgb, size.width, size.height, vk::PresentMode::Fifo});
  }

  // Clears the window once: true when a frame was shown.
  std::expected<bool, InnerAppFailure> frame() {
    latest_wake_ = Clock::now();
    auto acquired = gpu_->surface.acquire();
    // The surface no longer fits the window, so it is configured anew at the window's current size
    // and acquired once more. There is no loop: if the second attempt brings no texture either,
    // the frame counts as not drawn.
    if (acquired.status == vk::AcquireStatus::Outdated || acquired.status == vk::AcquireStatus::Lost) {
      configure(window_->inner_size());
      acquired = gpu_->surface.acquire();
    }
    bool drawn = false;
    if (acquired.texture) {
      auto encoder = gpu_->device.create_command_encoder("stand-in clear");
      // The pass records no draw calls; its load operation does the clearing and its store
      // operation keeps the result.
      auto pass = encoder.begin_render_pass(
          {"clear", {{acquired.texture->texture, {}, vk::LoadOp::Clear, vk::StoreOp::Store, kClear}}, std::nullopt,
           std::nullopt});
      pass.end();
      gpu_->device.queue().submit(encoder.finish());
      // Presenting consumes the texture, so it comes after the submit that writes to it. Any
      // status except Failed counts as drawn.
      drawn = gpu_->surface.present(std::move(*acquired.texture)) != vk::AcquireStatus::Failed;
    }
    gpu_->device.poll(vk::Wait::no);
    // Checked even after a successful present: a recorded failure takes precedence over `drawn`
    // and ends the run.
    if (auto failed = vey_render::gpu::failure::recorded(gpu_->failure)) {
      return std::unexpected(failure::Gpu{std::move(*failed)});
    }
    return drawn;
  }

 private:
  std::shared_ptr<os::event_loop::Window> window_;
  std::unique_ptr<Gpu> gpu_;
  StandInChecks checks_;
  Instant latest_wake_;
  window_event::Resized size_;
};

// Shared by every setup step in `make_gpu`; the adapter is logged as null and left out of the
// notice because only the error text is passed in.
InnerAppFailure no_graphics(std::string_view error) {
  VEY_ERROR(kNoGpuDevice, "adapter"_f = vey_common::error::Json(nullptr), "error"_f = error);
  return failure::Exit{decide::ErrorExit{notice::player_notice::NoGraphics{}, std::nullopt}};
}

// Each step builds on an earlier one, and the first that fails returns a refusal; the objects made
// so far are released by their destructors.
std::expected<std::unique_ptr<Gpu>, InnerAppFailure> make_gpu(const os::event_loop::Window& window, bool validation) {
  const auto unusable = [](const vk::SetupError& error) { return no_graphics(vk::display(error)); };
  auto instance = VEY_TRY(vk::Instance::create({.debug = validation}), unusable);
  auto adapter = VEY_TRY(instance.request_adapter(), unusable);
  auto request = VEY_TRY(vey_render::gpu::device_descriptor(vey_render::gpu::AdapterProfile::of(adapter)),
                         [](const auto& error) { return no_graphics(vey_render::gpu::display(error)); });
  auto device = VEY_TRY(adapter.request_device(request), unusable);
  auto surface = VEY_TRY(vk::Surface::create(instance, window.raw()), unusable);
  // Taken from the device while the local still holds it, before it is moved into the Gpu below.
  auto slot = vey_render::gpu::failure::failure_slot(device);
  return std::make_unique<Gpu>(Gpu{std::move(instance), std::move(adapter), std::move(device), std::move(surface),
                                   std::move(slot)});
}

}  // namespace

std::expected<std::unique_ptr<InnerApp>, InnerAppFailure> build_stand_in(const BuildContext& context,
                                                                         StandInChecks checks) {
  // The settings and their window mode come before the GPU, while the window is still hidden.
  const auto settings = play::graphics::GraphicsSetting::load(context.launch.data_dir);
  // A settings file without a window mode means full screen. Applying it first lets `configure`
  // below read the size that the window has in that mode.
  settings.file.window_mode.value_or(play::window_mode::WindowMode::Fullscreen).apply(context.window->raw());
  auto gpu = VEY_TRY(make_gpu(*context.window, checks.validation));
  auto app = std::make_unique<StandIn>(context.window, std::move(gpu), std::move(checks));
  app->configure(context.window->inner_size());
  // The first frame is drawn while the window is hidden, so it never shows uncleared.
  const bool first = VEY_TRY(app->frame());
  context.window->set_visible(true);
  // The first attempt neither takes the focus nor asks for attention; later ones do one or the
  // other.
  if (context.launch.attempt != 1) {
    if (context.launch.foreground) {
      context.window->focus();
    } else {
      context.window->request_user_attention();
    }
  }
  // One immediate retry when nothing was drawn. An error here still ends the build, although the
  // window is already visible by then.
  if (!first) VEY_TRY(app->frame());
  context.window->request_redraw();
  return app;
}

}  // namespace vey_client::inner_app
