#pragma once
// One view's GPU state, opened by `Renderer::open_view` and kept as long as the view: its uniform
// buffers, each pass's per-view part and its stage timing. Dropping it releases all of them.
//
// | member        | bytes | account | usage              |
// |---------------|-------|---------|--------------------|
// | "view"        | 192   | Targets | UNIFORM, COPY_DST  |
// | "round params"| 32    | Mesh    | UNIFORM, COPY_DST  |
// | "cull params" | 144   | Mesh    | UNIFORM, COPY_DST  |
// | "scene light" | 176   | Sky     | UNIFORM, COPY_DST  |
#include <optional>

#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/effects/pass.hpp"
#include "vey-render/src/labels/label_groups.hpp"
#include "vey-render/src/lights/pass.hpp"
#include "vey-render/src/mesh/pass.hpp"
#include "vey-render/src/overlay/pass.hpp"
#include "vey-render/src/post/pass.hpp"
#include "vey-render/src/sky/pass.hpp"
#include "vey-render/src/smoke/sprites/pass.hpp"
#include "vey-render/src/timing/view_timing.hpp"

namespace vey_render::renderer {

inline constexpr const char* kViewLabel = "view";
inline constexpr const char* kRoundParamsLabel = "round params";
inline constexpr const char* kCullParamsLabel = "cull params";
inline constexpr std::uint64_t kViewBytes = 192;
inline constexpr std::uint64_t kRoundParamsBytes = 32;
inline constexpr std::uint64_t kCullParamsBytes = 144;

struct ViewHandle {
  binding::TrackedBuffer view;
  effects::EffectsView effects;
  binding::TrackedBuffer round_params;
  binding::TrackedBuffer cull_params;
  lights::LightsView lights;
  sky::SkyView sky;
  smoke::sprites::SpritesView sprites;
  mesh::MeshView mesh;
  post::PostView post;
  overlay::OverlayView overlay;
  std::optional<timing::ViewTiming> timing;  // none without timestamp queries

  // The groups of the newest label read-back taken, until the next is taken.
  [[nodiscard]] const labels::LabelGroups& label_groups() const { return overlay.labels.groups(); }
};

}  // namespace vey_render::renderer
