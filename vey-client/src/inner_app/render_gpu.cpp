/*
 * Adapts the renderer to the interfaces through which the game handles scenes and views. Opening a
 * scene or view wraps the renderer's handle in a local subclass and hands it out as its base
 * class; `frame` casts it back and gives the renderer a pointer to the handle inside. The casts
 * are unchecked, so `frame` must only be given handles of these two subclasses.
 */
#include "vey-client/src/inner_app/render_gpu.hpp"

namespace vey_client::inner_app {

namespace {

// The renderer's scene behind the picture's handle.
class RenderScene final : public play::picture::SceneHandle {
 public:
  explicit RenderScene(vey_render::scene::SceneHandle scene) : scene(std::move(scene)) {}
  [[nodiscard]] std::optional<vey_shader_common::ShipRow> ship_row(vey_protocol::ShipId) const override {
    return std::nullopt;
  }
  // The renderer borrows it mutably for the frame; the picture only holds it.
  mutable vey_render::scene::SceneHandle scene;
};

// Holds the renderer's view by value, so the handle lives exactly as long as the MatchView that
// wraps it.
class RenderView final : public play::MatchView {
 public:
  explicit RenderView(vey_render::renderer::ViewHandle view) : view(std::move(view)) {}
  vey_render::renderer::ViewHandle view;
};

play::picture::OpenSceneError scene_error(vey_render::scene::OpenSceneError error) {
  namespace opened = play::picture::open_scene_error;
  // Only the requested amount crosses over to the game's error type; the rest of the refusal is
  // dropped.
  if (auto* refused = std::get_if<vey_render::scene::OpenSceneError::OutOfBudget>(&error.error)) {
    return opened::OutOfBudget{refused->refused.requested.value};
  }
  // `std::get` throws when the alternative is another one, so a third kind of error needs its own
  // branch above.
  return opened::RockKindMissing{std::get<vey_render::scene::OpenSceneError::RockKindMissing>(error.error).name};
}

}  // namespace

std::expected<std::unique_ptr<play::picture::SceneHandle>, play::picture::OpenSceneError> RenderGpu::open_scene(
    const vey_asset::field::FieldLayout* field) {
  // A null `field` opens the scene without a layout; otherwise the layout is copied, so the
  // caller's pointer is not kept here.
  auto scene = gpu_.open_scene(field != nullptr ? std::optional(*field) : std::nullopt);
  if (!scene) return std::unexpected(scene_error(std::move(scene.error())));
  return std::make_unique<RenderScene>(std::move(*scene));
}

std::expected<std::unique_ptr<play::MatchView>, vey_render::memory::OutOfBudget> RenderGpu::open_view() {
  auto view = gpu_.open_view();
  if (!view) return std::unexpected(view.error());
  return std::make_unique<RenderView>(std::move(*view));
}

std::expected<void, vey_render::memory::OutOfBudget> RenderGpu::apply_scene(
    const play::picture::SceneHandle&, std::span<const vey_render::scene::SceneChange>, vey_render::view::RenderTime) {
  return {};
}

void RenderGpu::record_failure(vey_render::gpu::GpuFailure failure) {
  vey_render::gpu::failure::record_failure(gpu_.failure_slot(), std::move(failure));
}

std::expected<vey_render::gpu::Frame, vey_render::gpu::FrameError> RenderGpu::frame(
    std::span<const play::MatchViewRequest> views, const vey_render::ui::UiFrame& ui) {
  // Clearing keeps the vectors' capacity, so later frames with no more views than before need no
  // new allocation for them.
  qualities_.clear();
  requests_.clear();
  // All qualities are stored before any request is built, because each request points into this
  // vector. Filling both in one loop could reallocate it at the second view and leave the first
  // request's pointer dangling.
  for (const play::MatchViewRequest& view : views) qualities_.push_back(view.quality);
  for (std::size_t i = 0; i < views.size(); ++i) {
    const play::MatchViewRequest& view = views[i];
    requests_.push_back(vey_render::renderer::ViewRequest{
        .pose = view.pose,
        .near = view.near,
        .view = &static_cast<RenderView*>(view.view)->view,
        .scene = &static_cast<const RenderScene*>(view.scene)->scene,
        .quality = &qualities_[i],
        .tuning = &tuning_,
        .origin = {0, 0},
        .size = {view.size.width, view.size.height},
        .time = view.time,
    });
  }
  return gpu_.frame(window_, {requests_, &ui});
}

}  // namespace vey_client::inner_app
