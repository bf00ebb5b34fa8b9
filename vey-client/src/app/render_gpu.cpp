/*
 * Carries the game's drawing requests to the renderer. The game holds scenes and views as opaque
 * handles; the methods here cast them back to the render types behind them and forward to `gpu_`.
 * Scenes and views are opened first, changes are applied to a scene, and `frame` then draws the
 * requested views together with the UI. Assets and failures take the same way through `gpu_`.
 */
#include "vey-client/src/app/render_gpu.hpp"

#include <algorithm>
#include <cstdint>

#include "vey-common/src/error/try.hpp"
#include "vey-render/src/face/gpu.hpp"

namespace vey_client::app {

namespace {

// The render scene behind a handle this GPU opened. The picture holds it read-only; the flush and
// the frame write to it.
vey_render::scene::SceneHandle& render_scene(const play::picture::SceneHandle& scene) {
  // The downcast is unchecked, so a handle of another type is undefined behaviour. Casting away
  // const is allowed only because the scene object itself was not created const.
  return const_cast<play::picture::GpuScene&>(static_cast<const play::picture::GpuScene&>(scene)).render();
}

// Wraps the renderer's view handle so that the game can own it as a plain `MatchView`.
// `label_groups` and `frame` cast back to this type without a check, so they accept only views
// from `open_view`.
class RenderView final : public play::MatchView {
 public:
  explicit RenderView(vey_render::renderer::ViewHandle view) : view(std::move(view)) {}
  vey_render::renderer::ViewHandle view;
};

}  // namespace

std::expected<std::unique_ptr<play::picture::SceneHandle>, play::picture::OpenSceneError> RenderGpu::open_scene(
    const vey_asset::field::FieldLayout* field) {
  return scenes_.open_scene(field);
}

std::expected<std::unique_ptr<play::MatchView>, vey_render::memory::OutOfBudget> RenderGpu::open_view() {
  return std::make_unique<RenderView>(VEY_TRY(gpu_.open_view()));
}

// Ticks above 4294967295 stay at that value instead of wrapping to 0, which would send the scene
// back in time; `fraction` is passed on unchanged.
std::expected<void, vey_render::memory::OutOfBudget> RenderGpu::apply_scene(const play::picture::SceneHandle& scene,
                                                                            play::picture::SceneChanges& changes,
                                                                            vey_render::view::RenderTime time) {
  // The scene counts ticks in 32 bits: 6.8 years of a match at 20 a second.
  const auto tick = static_cast<std::uint32_t>(std::min<std::uint64_t>(time.tick, UINT32_MAX));
  const auto& assets = gpu_.renderer().mesh().assets();
  return vey_render::scene::apply(render_scene(scene), gpu_.context().view(), tick, time.fraction, changes,
                                  assets.installed(), assets.tables());
}

void RenderGpu::set_overlays(const play::picture::SceneHandle& scene, const vey_render::overlay::Overlays& overlays) {
  gpu_.set_overlays(render_scene(scene), overlays);
}

const vey_render::missiles::VolleyList* RenderGpu::volley_list(const play::picture::SceneHandle& scene) const {
  const vey_render::scene::Scene* render = render_scene(scene).scene();
  // Null has two causes, a handle without a render scene and a mirror without a list, and the
  // caller cannot tell them apart. Otherwise it gets a pointer and no copy, so it must not outlive
  // the list.
  if (render == nullptr) return nullptr;
  const auto& list = render->part<vey_render::missiles::Mirror>().volley_list();
  return list ? &*list : nullptr;
}

const vey_render::labels::LabelGroups& RenderGpu::label_groups(const play::MatchView& view) const {
  return static_cast<const RenderView&>(view).view.label_groups();
}

void RenderGpu::record_failure(vey_render::gpu::GpuFailure failure) {
  vey_render::gpu::failure::record_failure(gpu_.failure_slot(), std::move(failure));
}

std::expected<vey_render::assets::KindId, vey_render::assets::InstallError> RenderGpu::install_kind(
    const vey_protocol::AssetName& name, play::assets::KindFiles files) {
  return gpu_.install_kind(name, std::move(files));
}
std::expected<void, vey_render::assets::InstallError> RenderGpu::set_sky(vey_asset::sky::SkyFile sky) {
  return gpu_.set_sky(std::move(sky));
}
std::expected<void, vey_render::assets::InstallError> RenderGpu::set_smoke(vey_asset::smoke::SmokeFile smoke) {
  return gpu_.set_smoke(std::move(smoke));
}
std::expected<void, vey_render::assets::InstallError> RenderGpu::set_rock_material(
    vey_asset::rock::RockMaterialFile material) {
  return gpu_.set_rock_material(std::move(material));
}

std::expected<vey_render::gpu::Frame, vey_render::gpu::FrameError> RenderGpu::frame(
    std::span<const play::MatchViewRequest> views, const vey_render::ui::UiFrame& ui) {
  qualities_.clear();
  requests_.clear();
  // All qualities are stored before the second loop takes their addresses. In a single loop,
  // adding the second view's quality could reallocate the vector and leave the first request
  // pointing at freed memory.
  for (const play::MatchViewRequest& view : views) qualities_.push_back(view.quality);
  for (std::size_t i = 0; i < views.size(); ++i) {
    const play::MatchViewRequest& view = views[i];
    requests_.push_back(vey_render::pass::ViewRequest{
        .pose = view.pose,
        .near = view.near,
        .view = &static_cast<RenderView*>(view.view)->view,
        .scene = &render_scene(*view.scene),
        .quality = &qualities_[i],
        .tuning = &tuning_,
        .origin = {0, 0},
        .size = {view.size.width, view.size.height},
        .time = view.time,
    });
  }
  // The requests hold pointers to the views, scenes, qualities and tuning, so none of these may be
  // moved or destroyed until this call returns.
  return gpu_.frame(window_, {requests_, &ui});
}

}  // namespace vey_client::app
