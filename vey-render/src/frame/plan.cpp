/*
 * Clips each requested rectangle to the surface, scales its edges into render-target pixels and
 * gathers the distinct scenes in order of first appearance. The renderer overload only reads the
 * targets' level and size and passes them to the TargetShape overload, which does the work. The
 * plan keeps pointers into `requests`, so that storage must outlive it.
 */
#include "vey-render/src/frame/plan.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vey-render/src/post/params.hpp"
#include "vey-render/src/renderer/renderer.hpp"

namespace vey_render::frame {

namespace {

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// Tests the headroom before adding, since unsigned addition wraps: 4294967290 + 10 would give 4,
// putting a view's far edge before its origin, but the headroom is 5, so the result is kU32Max.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) { return b > kU32Max - a ? kU32Max : a + b; }

bool later(const view::RenderTime& a, const view::RenderTime& b) {
  return a.tick > b.tick || (a.tick == b.tick && a.fraction > b.fraction);
}

}  // namespace

std::uint32_t round_to_pixel(float x) {
  if (!(x > 0.0f)) return 0;  // negative, zero and NaN
  const float r = std::round(x);
  // 2^32 is the first float past the range.
  if (r >= 4294967296.0f) return kU32Max;
  return static_cast<std::uint32_t>(r);
}

FramePlan plan(const renderer::Renderer& renderer, std::span<const ViewRequest> requests, Size surface) {
  return plan(TargetShape{renderer.level(), renderer.targets().size()}, requests, surface);
}

FramePlan plan(TargetShape targets, std::span<const ViewRequest> requests, Size surface) {
  FramePlan out;
  out.views.reserve(requests.size());
  for (const ViewRequest& request : requests) {
    const std::uint32_t asked = (*request.quality)[quality::Knob::RenderScale].value;
    const float scale = pass::render_scale(std::min(targets.level, asked));

    const std::uint32_t x0 = std::min(request.origin.x, surface.width);
    const std::uint32_t y0 = std::min(request.origin.y, surface.height);
    const std::uint32_t x1 = std::min(saturating_add(request.origin.x, request.size.width), surface.width);
    const std::uint32_t y1 = std::min(saturating_add(request.origin.y, request.size.height), surface.height);
    const auto scaled = [scale](std::uint32_t v, std::uint32_t limit) {
      return std::min(round_to_pixel(static_cast<float>(v) * scale), limit);
    };
    // Edges are scaled, not sizes, so views that touch on the surface still touch in the targets:
    // at scale 0.5, spans 0–3 and 3–6 become 0–2 and 2–3. Rounding keeps the edges' order, so the
    // subtractions below cannot wrap.
    const std::uint32_t sx0 = scaled(x0, targets.size.width);
    const std::uint32_t sy0 = scaled(y0, targets.size.height);
    const std::uint32_t sx1 = scaled(x1, targets.size.width);
    const std::uint32_t sy1 = scaled(y1, targets.size.height);
    const pass::Viewport viewport{sx0, sy0, sx1 - sx0, sy1 - sy0};
    const bool drawn = x0 != x1 && y0 != y1 && viewport.width != 0 && viewport.height != 0;

    bool first = false;
    const auto known = std::ranges::find(out.scenes, request.scene, &pass::FrameScene::scene);
    if (known == out.scenes.end()) {
      out.scenes.push_back({request.scene, &request.tuning->effects, request.time, drawn ? &request : nullptr,
                            drawn ? viewport : pass::Viewport{}});
      first = drawn;
    } else {
      // An undrawn request still advances its scene's time, but only a drawn one can become
      // `first`, so a scene has at most one view marked first.
      if (later(request.time, known->time)) known->time = request.time;
      if (drawn && known->first == nullptr) {
        known->first = &request;
        known->viewport = viewport;
        first = true;
      }
    }
    if (drawn) {
      out.views.emplace_back(pass::DrawnView{{x0, y0}, {x1 - x0, y1 - y0}, viewport, first});
    } else {
      // The empty entry keeps views[i] matched to requests[i].
      out.views.emplace_back(std::nullopt);
    }
  }
  return out;
}

}  // namespace vey_render::frame
