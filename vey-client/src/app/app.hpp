#pragma once
// The window's app: the GPU (its tree "pipeline"), the UI pass and the game root, for the life
// of the window. The build loads the settings, applies their window mode, builds the GPU at the
// quality preset's ceiling, draws a first frame while the window is hidden and only then shows it.
//
//   supervisor::Seams seams{.build_app = [](const BuildContext& c) { return app::build(c); }, …};
//
// Each idle wake and each frame is timed in the main thread's CPU time, recorded as `cpu_us` in a
// trace span "idle" or "frame". An optional pipeline that failed is warned about and reported once.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "vey-client/src/inner_app/inner_app.hpp"
#include "vey-render/src/face/gpu.hpp"

namespace vey_client::app {

inline constexpr std::string_view kRendererFit = "the renderer fit at this ceiling";

// For tests: the GPU build's surroundings, what the validation layer said, told when the app is
// dropped (the GPU is built with the layer when VEY_GPU_MARKERS is "1"), and a UI layout that each
// frame runs in place of the game root's own.
struct AppHooks {
  std::function<vey_render::gpu_root::BuildHooks()> gpu = [] { return vey_render::gpu_root::BuildHooks::system(); };
  std::function<void(std::uint64_t messages, std::string last)> on_drop;
  std::function<void()> layout;
};

// Builds the app in the window of `context`; a failed GPU build or first frame leaves the window
// hidden.
[[nodiscard]] std::expected<std::unique_ptr<inner_app::InnerApp>, inner_app::InnerAppFailure> build(const inner_app::BuildContext& context,
                                                                               AppHooks hooks = {});

}  // namespace vey_client::app
