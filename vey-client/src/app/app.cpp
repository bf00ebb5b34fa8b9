/*
 * Runs the game in its window: `build` assembles the settings, the GPU and the game's parts into
 * an `App`, has `open_window` draw through it, and hands it over. After that, each window event is
 * first offered to the game as UI input and then dispatched by `on_window_event`, which calls back
 * for resizing, redraws and frames. A frame matches the GPU to the surface's size, lets `play_`
 * draw through `render_` and notes a feature that is off. `idle` steps the same `play_`. Errors
 * leave through `VEY_TRY` as an `InnerAppFailure`.
 */
#include "vey-common/src/error/try.hpp"
#include "vey-client/src/app/app.hpp"

#include "vey-client/src/inner_app/cpu_time.hpp"
#include "vey-client/src/inner_app/event_table.hpp"
#include "vey-client/src/inner_app/failures.hpp"
#include "vey-client/src/inner_app/frame_pace.hpp"
#include "vey-client/src/inner_app/opening.hpp"
#include "vey-client/src/app/render_gpu.hpp"
#include "vey-client/src/play/graphics/graphics.hpp"
#include "vey-client/src/play/play.hpp"
#include "vey-client/src/play/ui/pass/input.hpp"
#include "vey-client/src/play/ui/pass/ui_pass.hpp"
#include "vey-client/src/play/window_mode/window_mode.hpp"
#include "vey-client/src/preset/preset.hpp"
#include "vey-client/src/command_line/launch.hpp"
#include "vey-client/src/os/event_loop/window.hpp"
#include "vey-render/src/face/gpu.hpp"
#include "vey-common/src/backoff.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"

namespace vey_client::app {

VEY_LOG_TARGET("vey_client::inner_app");

namespace {

namespace gpu = vey_render::gpu;
namespace window_event = os::event_loop::window_event;
using os::event_loop::Clock;
using vey_common::isolation::tree::SpawnTree;
using vey_common::isolation::tree::SpawnTreeNode;
using vey_common::logging::Level;

class App final : public inner_app::InnerApp {
 public:
  // The fields are initialised in the order of their declaration, and that order matters:
  // `render_` is built from `gpu_` and `window_`, `cursor_` from `window_`, and `play_` from
  // `hooks_`, because the parameter `hooks` has been moved from by then.
  App(SpawnTree<vey_render::gpu_root::Gpu> gpu, std::shared_ptr<os::event_loop::Window> window, play::PlayParts parts, AppHooks hooks)
      : gpu_(std::move(gpu)),
        window_(std::move(window)),
        hooks_(std::move(hooks)),
        latest_wake_(Clock::now()),
        render_(gpu_.value(), window_->raw()),
        parts_(std::move(parts)),
        play_(hooks_.layout) {}
  ~App() override {
    // The match's view and scene go before the GPU they were opened on.
    play_.become(play::state::Idle{});
    // The wait comes before the hook reads the validation messages and before the fields are
    // destroyed, which happens in reverse order: `play_` first, `gpu_` last.
    gpu_.value().context().device.poll(vey_render::vk::Wait::yes);
    if (hooks_.on_drop) {
      const auto& instance = gpu_.value().instance();
      hooks_.on_drop(instance.validation_messages(), instance.last_validation_message());
    }
  }
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  std::expected<void, inner_app::InnerAppFailure> idle(const SpawnTreeNode& node) override {
    latest_wake_ = Clock::now();
    auto span = VEY_SPAN(Level::Trace, "idle", "cpu_us"_f = vey_common::logging::empty);
    auto inside = span.enter();
    const inner_app::CpuReading before = inner_app::thread_cpu_now();
    auto stepped = play_.step({parts_, node, render_, latest_wake_});
    // Recorded before `VEY_TRY` can return, so the time of a failed step reaches the span too.
    span.record("cpu_us"_f = cpu_micros(before, inner_app::thread_cpu_now()));
    VEY_TRY(std::move(stepped));
    return {};
  }

  std::expected<inner_app::Step, inner_app::InnerAppFailure> window_event(const SpawnTreeNode& node,
                                                    const os::event_loop::WindowEvent& event) override {
    ui_inputs_.clear();
    play::ui::pass::from_window(event, window_->scale_factor(), ui_inputs_);
    // Input goes in before the event is dispatched, so a frame or a quit check that the dispatch
    // runs comes after the game has received it.
    for (const auto& input : ui_inputs_) play_.offer(parts_, ui_, input);
    // The callbacks refer to `this` and to the caller's `node`, so they serve this one call and
    // must not be kept. `quit_asked` is a callback rather than a value so that it is read at the
    // moment of asking, after whatever a frame has changed.
    const inner_app::EventSides sides{
        .configure = [this](std::uint32_t width, std::uint32_t height) { gpu_.value().configure(width, height); },
        .request_redraw = [this] { window_->request_redraw(); },
        .image_lost = [this] { gpu_.value().image_lost(); },
        .paced_redraw =
            [this] {
              // The next redraw is paced from the start of the latest frame, not from
              // `latest_wake_`, which idle wakes move as well.
              const auto interval = inner_app::refresh_interval(window_->refresh_rate());
              window_->request_redraw_at(pace_.next(latest_frame_, interval));
            },
        .frame = [this, &node] { return frame(node); },
        .quit_asked = [this] { return parts_.quit_asked; },
    };
    return on_window_event(event, sides);
  }

  void mouse_motion(const os::event_loop::MouseMotion& motion) override {
    play_.offer(parts_, ui_, play::ui::pass::from_device(motion));
  }
  bool session_under_way() const override { return play_.session_under_way(parts_); }
  inner_app::Instant latest_wake() const override { return latest_wake_; }
  void hide_window() override { window_->set_visible(false); }

  // One frame, timed; a drawn frame with a feature turned off is warned about and reported.
  std::expected<gpu::Frame, inner_app::InnerAppFailure> frame(const SpawnTreeNode& node) {
    latest_wake_ = Clock::now();
    latest_frame_ = latest_wake_;
    auto span = VEY_SPAN(Level::Trace, "frame", "cpu_us"_f = vey_common::logging::empty);
    auto inside = span.enter();
    const inner_app::CpuReading before = inner_app::thread_cpu_now();
    // Must come before the size is read below: it may reconfigure the GPU, and the game has to lay
    // out the picture for the resulting size.
    follow_surface();
    const auto& config = gpu_.value().context().config;
    const play::FrameInputs inputs{render_, ui_, ui_frame_, {config.width, config.height},
                                   static_cast<float>(window_->scale_factor()), latest_wake_, &cursor_,
                                   window_->raw()};
    auto framed = play_.frame(parts_, node, inputs);
    span.record("cpu_us"_f = cpu_micros(before, inner_app::thread_cpu_now()));
    auto drawn = VEY_TRY(std::move(framed));
    inner_app::note_feature_off(drawn.frame);
    // A member of a local is not moved implicitly on return, hence the explicit move.
    return std::move(drawn.frame);
  }

  // For the opening: whether the frame was drawn.
  std::expected<bool, inner_app::InnerAppFailure> draw(const SpawnTreeNode& node) {
    // Any outcome other than `Drawn` gives false and is no error; only a failure of `frame` itself
    // is passed on as one.
    const gpu::Frame drawn = VEY_TRY(frame(node));
    return std::holds_alternative<gpu::Drawn>(drawn);
  }

 private:
  // The picture is laid out for the images that reach the screen. The window layer's size can be one
  // the window system never applied (a full screen without a window manager leaves the window as it
  // was made), and the surface's images then have the window's real size: the GPU follows them.
  void follow_surface() {
    auto& gpu = gpu_.value();
    const auto got = gpu.surface().extent();
    const auto& config = gpu.context().config;
    // With a configuration of 1920x1080 and a surface of 1280x720, the GPU is configured to
    // 1280x720. Equal sizes skip the call, so a steady window is not reconfigured on each frame,
    // and a surface that gives no extent leaves the configuration as it is.
    if (got && (got->width != config.width || got->height != config.height)) gpu.configure(got->width, got->height);
  }

  SpawnTree<vey_render::gpu_root::Gpu> gpu_;
  std::shared_ptr<os::event_loop::Window> window_;
  AppHooks hooks_;
  // Moved by idle wakes and frames alike; mouse motion, or a window event that leads to no frame,
  // leaves it unchanged.
  inner_app::Instant latest_wake_;
  inner_app::Instant latest_frame_;  // when the latest frame began
  inner_app::FramePace pace_;
  play::ui::pass::UiPass ui_{play::ui::pass::bake_thread()};  // new font sizes bake off the frame
  std::vector<play::ui::pass::UiInput> ui_inputs_;  // one window event's, kept so that it allocates once
  vey_render::ui::UiFrame ui_frame_;
  RenderGpu render_;
  os::event_loop::SdlCursorWindow cursor_{window_->raw()};
  play::PlayParts parts_;
  play::Play play_;
};

}  // namespace

std::expected<std::unique_ptr<inner_app::InnerApp>, inner_app::InnerAppFailure> build(const inner_app::BuildContext& context, AppHooks hooks) {
  const auto& data_dir = context.launch.data_dir;
  auto settings = play::graphics::GraphicsSetting::load(data_dir);
  // Settings without a window mode open full screen. The mode is read here, before `settings` is
  // moved into the parts below.
  settings.file.window_mode.value_or(play::window_mode::WindowMode::Fullscreen).apply(context.window->raw());

  vey_render::quality::RenderSettings render = vey_render::quality::RenderSettings::defaults();
  render.cache_dir = data_dir / vey_render::pipeline::cache::kPipelineCacheFolder;
  render.quality = preset::ceiling(data_dir);
  // `hooks.gpu` is called here, before `hooks` is moved into the app. A failed build returns at
  // once, with no `App` made.
  auto tree = VEY_TRY(vey_render::gpu_root::Gpu::build(context.recorded, context.window->raw(), context.launch.after_device_lost,
                                      render, hooks.gpu()),
                      inner_app::build_failure);
  VEY_INFO(kRendererFit, "ceiling"_f = vey_common::error::json(tree.value().context().settings.quality));

  // Taken from the built GPU and not from `render`, because the build can settle below the ceiling
  // it was given. It is copied now, while `tree` is still here to be read.
  const vey_render::quality::Quality fitted = tree.value().context().settings.quality;
  // `successor` follows from the launch attempt: attempt 1 gives false, attempt 2 or later gives
  // true.
  play::PlayParts parts = play::PlayParts::make({.assets_folder = context.launch.assets_dir,
                                                 .data_folder = data_dir,
                                                 .starting = fitted,
                                                 .settings = std::move(settings),
                                                 .transport = context.transport,
                                                 .runtime = context.runtime,
                                                 .seed = vey_common::backoff::random_seed(),
                                                 .successor = context.launch.attempt != 1});
  auto app = std::make_unique<App>(std::move(tree), context.window, std::move(parts), std::move(hooks));
  os::event_loop::Window& window = *context.window;
  // These callbacks refer to locals of this function, so they are good only for the `open_window`
  // call below.
  const inner_app::WindowSides sides{
      .show = [&] { window.set_visible(true); },
      .focus = [&] { window.focus(); },
      .request_attention = [&] { window.request_user_attention(); },
      .request_redraw = [&] { window.request_redraw(); },
  };
  // When this fails, `app` is destroyed on the way out: its destructor puts the game to idle,
  // waits for the device and still calls `on_drop`.
  VEY_TRY(open_window(context.launch.attempt, context.launch.foreground, sides,
                      [&] { return app->draw(context.node); }));
  return app;
}

}  // namespace vey_client::app
