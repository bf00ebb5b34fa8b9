#pragma once
// The game root as the window app sees it, until the game itself lives in the window: a step does
// nothing, a frame runs one UI pass with an empty layout and draws it alone (no view), inputs go
// to the UI toolkit, and nothing sets the quit flag but a test.
//
//   VEY_TRY(play.step(node, wake));
//   auto frame = VEY_TRY(play.frame(parts, node, wake));
//   if (play.quit_asked()) …
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "vey-client/src/inner_app/inner_app.hpp"
#include "vey-client/src/play/ui/pass/toolkit.hpp"
#include "vey-render/src/gpu/gpu.hpp"

namespace vey_client::inner_app {

// What a frame draws with, borrowed for the call.
struct FrameParts {
  vey_render::gpu::Gpu& gpu;
  os::event_loop::Window& window;
  play::ui::pass::UiToolkit& ui;
  vey_render::ui::UiFrame& ui_frame;  // kept between frames, so that its lists keep their room
  const std::filesystem::path& data_dir;
};

class StandInPlay {
 public:
  // `layout`: for tests, the UI frame's layout; none: the empty one.
  explicit StandInPlay(std::function<void()> layout = {}) : layout_(std::move(layout)) {}

  [[nodiscard]] std::expected<void, InnerAppFailure> step(const vey_common::isolation::tree::SpawnTreeNode& node,
                                                          Instant wake);
  [[nodiscard]] std::expected<vey_render::gpu::Frame, InnerAppFailure> frame(
      const FrameParts& parts, const vey_common::isolation::tree::SpawnTreeNode& node, Instant wake);
  void offer(play::ui::pass::UiToolkit& ui, play::ui::pass::UiInput input) { ui.inputs().push(input); }

  [[nodiscard]] bool quit_asked() const { return quit_; }
  void ask_quit() { quit_ = true; }

 private:
  std::function<void()> layout_;
  bool quit_ = false;
  std::optional<Instant> latest_frame_;
};

}  // namespace vey_client::inner_app
