#pragma once
// What the renderer takes from the frame: the views the client asks for, and the plan that says
// which of them have pixels and which scenes the frame has.
//
//   ViewRequest request{pose, near, &view, &scene, &quality, &tuning, {0, 0}, {1280, 720}, time};
//   FramePlan plan = frame::plan(renderer, requests, surface);   // one entry per request
//   plan.views[0]->viewport                                       // in render-target pixels
//
// A request borrows its view, scene, quality and tuning for the frame; the pointers are never
// null. Two requests show the same scene exactly when they point at the same handle.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "vey-render/src/quality/quality.hpp"
#include "vey-render/src/quality/tuning.hpp"
#include "vey-render/src/view/near.hpp"
#include "vey-render/src/view/pose.hpp"
#include "vey-render/src/view/time.hpp"

// The pass floor names the scene and the view it draws without knowing them: both lie above it.
namespace vey_render::renderer {
struct ViewHandle;
}  // namespace vey_render::renderer
namespace vey_render::scene {
class SceneHandle;
}  // namespace vey_render::scene

namespace vey_render::pass {


struct Point {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Extent {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Extent&, const Extent&) = default;
};

struct Viewport {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Viewport&, const Viewport&) = default;
};

// One view to draw.
struct ViewRequest {
  view::CameraPose pose{};  // zero until set: a pose read before it is set compares the same each time
  view::NearObjects near;
  renderer::ViewHandle* view = nullptr;
  scene::SceneHandle* scene = nullptr;
  const quality::Quality* quality = nullptr;
  const quality::Tuning* tuning = nullptr;
  Point origin;  // top-left corner in surface pixels
  Extent size;   // in surface pixels
  view::RenderTime time{};
};

// A request that has pixels this frame.
struct DrawnView {
  Point origin;       // clamped to the surface, unscaled
  Extent size;        // of the clamped rectangle, unscaled
  Viewport viewport;  // in render-target pixels
  bool first = false;  // the first drawn view of its scene
  friend bool operator==(const DrawnView&, const DrawnView&) = default;
};

// One scene of the frame, in order of first appearance among the requests.
struct FrameScene {
  scene::SceneHandle* scene = nullptr;
  const std::array<std::uint32_t, 80>* effects = nullptr;  // the first request's effect looks
  view::RenderTime time{};                                  // the latest among the scene's requests
  const ViewRequest* first = nullptr;  // the scene's first request with a drawn view, or none
  Viewport viewport;                   // that view's, when there is one
};

struct FramePlan {
  std::vector<FrameScene> scenes;
  std::vector<std::optional<DrawnView>> views;  // one per request, at its index; none without pixels
};

}  // namespace vey_render::pass
