#pragma once
// The renderer: the six render targets and every pass of the client, called in a fixed order each
// frame. The GPU build makes it once the device exists, resizes it with the window, opens one
// ViewHandle per view and looks up the rock kinds of each new scene through it.
//
//   std::vector<pipeline::PipelineJob> jobs;
//   auto renderer = VEY_TRY(Renderer::make(context, {1280, 720}, {8192, 4096}, jobs));   // jobs to build
//   auto view = VEY_TRY(renderer.open_view(context));
//   // each frame, with the requests that point at `view` and their scenes:
//   VEY_TRY(renderer.prepare(context, requests));              // growth, before recording
//   VEY_TRY(renderer.upload(context, encoder, cull_kernels, plan));   // once-a-frame scene work
//
// Every GPU resource goes through the memory line; each step can be refused with OutOfBudget, and
// a refusal leaves the renderer as it was before the call (a resize keeps the old targets; an
// opening releases what it made). Main thread only.
//
// Changed scene rows reach the GPU only through the cull kernels: until the whole kernel set is
// built they stay pending in their scene, so no row taken in the first frames is lost.
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "protocol/src/asset_name.hpp"
#include "vey-render/src/cull/pass.hpp"
#include "vey-render/src/effects/pass.hpp"
#include "vey-render/src/pass/context_view.hpp"
#include "vey-render/src/lights/pass.hpp"
#include "vey-render/src/mesh/pass.hpp"
#include "vey-render/src/missiles/pass.hpp"
#include "vey-render/src/overlay/pass.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"
#include "vey-render/src/post/pass.hpp"
#include "vey-render/src/pass/request.hpp"
#include "vey-render/src/pass/targets.hpp"
#include "vey-render/src/renderer/view_handle.hpp"
#include "vey-render/src/rounds/pass.hpp"
#include "vey-render/src/scene/handle.hpp"
#include "vey-render/src/scene/open_error.hpp"
#include "vey-render/src/sky/pass.hpp"
#include "vey-render/src/smoke/sprites/pass.hpp"
#include "vey-render/src/smoke/trails/pass.hpp"

namespace vey_render::renderer {

using scene::OpenSceneError;
using scene::SceneHandle;

// The near-plane distance of every view, in metres.
inline constexpr float kNearPlaneM = 0.5f;

// The kinds installed under the rock names, in order; the first name without one fails with
// RockKindMissing carrying that name. `kind_named(name)` gives an optional KindId.
template <class Lookup>
[[nodiscard]] std::expected<std::vector<scene::KindId>, OpenSceneError> rock_kinds(
    std::span<const vey_protocol::AssetName> names, const Lookup& kind_named) {
  std::vector<scene::KindId> kinds;
  kinds.reserve(names.size());
  for (const auto& name : names) {
    const std::optional<scene::KindId> kind = kind_named(name);
    if (!kind) return std::unexpected(OpenSceneError{OpenSceneError::RockKindMissing{name}});
    kinds.push_back(*kind);
  }
  return kinds;
}

class Renderer {
 public:
  // Builds the targets for the window at the RenderScale level of the settings' quality, then the
  // passes in member order; each pass appends its pipeline jobs to `jobs`, none is built here. On
  // a refusal the parts already made are released in reverse order. `sky` is the sky image's size.
  [[nodiscard]] static std::expected<Renderer, memory::OutOfBudget> make(const pass::ContextView& context, pass::Size window,
                                                                         pass::Size sky, std::vector<pipeline::PipelineJob>& jobs);

  // New targets for the window; on a refusal the old targets and their bindings stay in service.
  [[nodiscard]] std::expected<void, memory::OutOfBudget> resize(const pass::ContextView& context, pass::Size window);

  // A view's buffers and per-pass parts, in a fixed order; a refusal releases what was made.
  [[nodiscard]] std::expected<ViewHandle, memory::OutOfBudget> open_view(const pass::ContextView& context);

  // The rock kinds of a new scene, looked up among the installed kinds.
  [[nodiscard]] std::expected<std::vector<scene::KindId>, OpenSceneError> rock_kinds(
      std::span<const vey_protocol::AssetName> names) const;

  // Growth before recording, for the frame's requests (none while the picture is not ready), with
  // the UI's label frame of this frame (none: labels off) and its pixels per point.
  [[nodiscard]] std::expected<void, memory::OutOfBudget> prepare(const pass::ContextView& context,
                                                                 std::span<const pass::ViewRequest> requests,
                                                                 const vey_render::labels::LabelFrame* label_frame = nullptr,
                                                                 float pixels_per_point = 1.0f);

  // Once-a-frame scene work recorded into the frame's encoder before the views are drawn.
  // `cull_kernels` is the cull pass's kernel set when all of it is built, else null; only then are
  // the scenes' pending rows handed to the cull pass.
  [[nodiscard]] std::expected<void, memory::OutOfBudget> upload(const pass::ContextView& context,
                                                                vk::CommandEncoder& encoder,
                                                                const cull::ReadyKernels* cull_kernels,
                                                                const pass::FramePlan& plan);

  [[nodiscard]] const pass::Targets& targets() const { return targets_; }
  // The RenderScale level the targets were built with.
  [[nodiscard]] std::uint32_t level() const { return targets_.level; }

  [[nodiscard]] sky::SkyPass& sky() { return sky_; }
  [[nodiscard]] const sky::SkyPass& sky() const { return sky_; }
  [[nodiscard]] post::PostPass& post() { return post_; }
  [[nodiscard]] cull::CullPass& cull() { return cull_; }
  [[nodiscard]] lights::LightsPass& lights() { return lights_; }
  [[nodiscard]] mesh::MeshPass& mesh() { return mesh_; }
  [[nodiscard]] missiles::MissilePass& missiles() { return missiles_; }
  [[nodiscard]] rounds::RoundsPass& rounds() { return rounds_; }
  [[nodiscard]] effects::EffectsPass& effects() { return effects_; }
  [[nodiscard]] smoke::trails::TrailsPass& trails() { return trails_; }
  [[nodiscard]] smoke::sprites::SpritesPass& sprites() { return sprites_; }
  [[nodiscard]] overlay::OverlayPass& overlay() { return overlay_; }

 private:
  Renderer(pass::Targets targets, sky::SkyPass sky, post::PostPass post, cull::CullPass cull, lights::LightsPass lights,
           mesh::MeshPass mesh, missiles::MissilePass missiles, rounds::RoundsPass rounds,
           effects::EffectsPass effects, smoke::trails::TrailsPass trails, smoke::sprites::SpritesPass sprites,
           overlay::OverlayPass overlay);

  // Members in the order they are made; they are released in reverse.
  pass::Targets targets_;
  sky::SkyPass sky_;
  post::PostPass post_;
  cull::CullPass cull_;
  lights::LightsPass lights_;
  mesh::MeshPass mesh_;
  missiles::MissilePass missiles_;
  rounds::RoundsPass rounds_;
  effects::EffectsPass effects_;
  smoke::trails::TrailsPass trails_;
  smoke::sprites::SpritesPass sprites_;
  overlay::OverlayPass overlay_;
  std::vector<overlay::OverlayView*> overlay_views_;  // by request, refilled by every prepare
};

}  // namespace vey_render::renderer
