#pragma once
// The scripted match on the "tiny" set, drawn the way the client draws one: the real `Gpu` for an
// SDL window, the set loaded and installed through the asset loading, the picture opened from the
// welcome on "arena" and fed the scripted batch, its changes applied to the render scene, and one
// view at a fixed camera. Each frame steps the frame clock by 0.1 s. The view's render time starts
// kWalkTicks before kRenderTime and from frame kWalkFrom on moves a tick a frame until it reaches
// kRenderTime, where it stays: what builds up from frame to frame (the engines' ribbons, the
// missiles' smoke trails) gets a past, and the same one in every run; the beams (field_beams) are
// applied on the way. The walk starts at a fixed
// frame, not when the pipelines are done, since how many frames they take varies (about ten
// when built cold here, none from the shader cache) and the frame at which the picture settles
// must not; pipelines still building at kWalkFrom hold the walk back, which shows as two runs
// settling after different frame counts.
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
#include <string>

#include "vey-client/tests/first_picture/field_script.hpp"
#include "vey-render/src/gpu/frame.hpp"

struct SDL_Window;

namespace vey_render::gpu_root {
class Gpu;
}
namespace vey_render::scene {
class Scene;
}

namespace vey_client::first_picture {

inline constexpr std::uint32_t kWidth = 1280;
inline constexpr std::uint32_t kHeight = 720;
inline constexpr std::chrono::milliseconds kFrameStep{100};
inline constexpr std::uint64_t kWalkTicks = 12;
inline constexpr int kWalkFrom = 30;

struct RunRequest {
  Shot shot;
  std::uint8_t render_scale = 8;  // the RenderScale level of the view
  std::uint32_t width = kWidth;   // the window's size, which the view fills
  std::uint32_t height = kHeight;
  // Whether field_later_batch follows the first batch: what befell the salvo (a burn-out, two
  // missiles gone, the mid frigate's turret firing).
  // FIXME: with it, two runs of a shot can settle after different frame counts with the salvo's
  // burns lit differently; the launch alone gives the same picture each run. The cause is not found
  // yet, so the reference shots leave it out and only the mirror's own read-back test takes it.
  bool later_events = false;
  // Whether the frames walk up to kRenderTime as above; without the walk every frame draws
  // kRenderTime and the beams arrive before the first, so the missile mirror takes every event at once.
  bool walk = true;
  // Called once the picture has settled and the X server has shown it, while the window is still
  // there (run_picture only).
  std::function<void()> on_settled;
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
