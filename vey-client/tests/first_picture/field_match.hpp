#pragma once
// The scripted match on the "tiny" set, drawn the way the client draws one: the real `Gpu` for an
// SDL window, the set loaded and installed through the asset loading, the picture opened from the
// welcome on "arena" and fed the scripted batches (the field with the salvo's launch, then what
// befell the salvo), each batch's changes applied to the render scene, and one view at a fixed
// camera. As the client before it joins a match, the opening draws frames without a view until
// every pipeline is built and warmed; from then on each frame steps the frame clock by 0.1 s. The
// view's render time starts kWalkTicks before kRenderTime and moves a tick a frame until it reaches
// kRenderTime, where it stays: what builds up from frame to frame (the engines' ribbons, the
// missiles' smoke trails) gets a past, the same one in every run, since every pass is built from
// the first frame on; the beams (field_beams) and the ignition (field_ignition) are applied on
// the way.
//
//   auto match = FieldMatch::open(window, {.shot = field_shot(), .render_scale = 8});   // or why not
//   auto drawn = (*match)->frame();                                                      // or why not
//
// Main thread only. The window outlives the match.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "vey-client/tests/first_picture/field_script.hpp"
#include "vey-render/src/face/frame.hpp"
#include "vey-render/src/face/quality.hpp"

struct SDL_Window;

namespace vey_render::gpu_root {
class Gpu;
}
namespace vey_render::scene {
class Scene;
}
namespace vey_render::vk {
class Device;
}

namespace vey_client::first_picture {

inline constexpr std::uint32_t kWidth = 1280;
inline constexpr std::uint32_t kHeight = 720;
inline constexpr std::chrono::milliseconds kFrameStep{100};
inline constexpr std::uint64_t kWalkTicks = 12;

struct RunRequest {
  Shot shot;
  std::uint8_t render_scale = 8;  // the RenderScale level of the view
  std::uint8_t smoke_detail = 2;  // the SmokeDetail level of the view (2, the default ceiling's)
  std::uint32_t width = kWidth;   // the window's size, which the view fills
  std::uint32_t height = kHeight;
  // Each pipeline build ends this much later (the build threads hold their queue this long after
  // each one), so that a test can show that the picture does not hang on how long the builds take.
  std::chrono::milliseconds build_delay{0};
  // The view's quality, knob by knob the smaller of this and the GPU's (as the play root draws a
  // graphics level); none: the GPU's, with `render_scale` and `smoke_detail` above.
  std::optional<vey_render::quality::Quality> quality;
  // Runs once the GPU's device exists, before any pipeline is built (benchmarks attach the
  // device's test hooks here).
  std::function<void(const vey_render::vk::Device&)> device_made;
  // Called once the picture has settled and the X server has shown it, while the window is still
  // there (run_picture only).
  std::function<void()> on_settled;
};

// An SDL window of the given size for a match to draw into (`raw` null when SDL or the window
// cannot start, as without a display), with SDL for its lifetime.
struct FieldWindow {
  FieldWindow(std::uint32_t width, std::uint32_t height);
  ~FieldWindow();
  FieldWindow(const FieldWindow&) = delete;
  FieldWindow& operator=(const FieldWindow&) = delete;
  SDL_Window* raw = nullptr;
};

class FieldMatch {
 public:
  [[nodiscard]] static std::expected<std::unique_ptr<FieldMatch>, std::string> open(SDL_Window* window,
                                                                                   const RunRequest& request);
  // Steps the frame clock and draws one frame; a skipped frame or a frame error is a failure.
  [[nodiscard]] std::expected<vey_render::gpu::Drawn, std::string> frame();
  [[nodiscard]] vey_render::gpu_root::Gpu& gpu();
  // The render scene the picture feeds.
  [[nodiscard]] const vey_render::scene::Scene& scene() const;
  ~FieldMatch();
  FieldMatch(const FieldMatch&) = delete;
  FieldMatch& operator=(const FieldMatch&) = delete;

 private:
  struct Parts;
  explicit FieldMatch(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace vey_client::first_picture
