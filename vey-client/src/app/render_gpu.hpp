#pragma once
// The window's GPU as the play root asks for it: the loaded assets installed, scenes and views
// opened through the renderer,
// frames drawn with the views the root asks for, failures kept in the GPU's slot.
//
//   RenderGpu gpu(tree.value(), window.raw());
//   auto drawn = play.frame(parts, node, {gpu, ui_pass, ui_frame, size, scale, now});
#include <SDL2/SDL.h>

#include <vector>

#include "vey-client/src/play/picture/gpu_scenes.hpp"
#include "vey-client/src/play/play_gpu.hpp"
#include "vey-render/src/face/gpu.hpp"
#include "vey-render/src/face/quality.hpp"

namespace vey_client::app {

class RenderGpu final : public play::PlayGpu {
 public:
  RenderGpu(vey_render::gpu_root::Gpu& gpu, SDL_Window* window)
      : gpu_(gpu), window_(window), scenes_(gpu), tuning_(vey_render::quality::Tuning::defaults()) {}

  [[nodiscard]] vey_render::quality::Quality quality() const override { return gpu_.context().settings.quality; }
  [[nodiscard]] bool warmed() const override { return gpu_.warmed(); }
  [[nodiscard]] bool writing() const override { return gpu_.writing(); }
  [[nodiscard]] std::expected<std::unique_ptr<play::picture::SceneHandle>, play::picture::OpenSceneError> open_scene(
      const vey_asset::field::FieldLayout* field) override;
  [[nodiscard]] std::expected<std::unique_ptr<play::MatchView>, vey_render::memory::OutOfBudget> open_view() override;
  [[nodiscard]] std::expected<void, vey_render::memory::OutOfBudget> apply_scene(
      const play::picture::SceneHandle& scene, play::picture::SceneChanges& changes,
      vey_render::view::RenderTime time) override;
  void set_overlays(const play::picture::SceneHandle& scene, const vey_render::overlay::Overlays& overlays) override;
  [[nodiscard]] const vey_render::missiles::VolleyList* volley_list(const play::picture::SceneHandle& scene) const override;
  [[nodiscard]] const vey_render::labels::LabelGroups& label_groups(const play::MatchView& view) const override;
  void record_failure(vey_render::gpu::GpuFailure failure) override;
  [[nodiscard]] std::expected<vey_render::assets::KindId, vey_render::assets::InstallError> install_kind(
      const vey_protocol::AssetName& name, play::assets::KindFiles files) override;
  [[nodiscard]] std::expected<void, vey_render::assets::InstallError> set_sky(vey_asset::sky::SkyFile sky) override;
  [[nodiscard]] std::expected<void, vey_render::assets::InstallError> set_smoke(
      vey_asset::smoke::SmokeFile smoke) override;
  [[nodiscard]] std::expected<void, vey_render::assets::InstallError> set_rock_material(
      vey_asset::rock::RockMaterialFile material) override;
  [[nodiscard]] std::expected<vey_render::gpu::Frame, vey_render::gpu::FrameError> frame(
      std::span<const play::MatchViewRequest> views, const vey_render::ui::UiFrame& ui) override;

 private:
  vey_render::gpu_root::Gpu& gpu_;
  SDL_Window* window_;
  play::picture::GpuScenes scenes_;
  vey_render::quality::Tuning tuning_;
  // Kept between frames, so that a frame allocates nothing here once their sizes settle.
  std::vector<vey_render::quality::Quality> qualities_;
  std::vector<vey_render::pass::ViewRequest> requests_;
};

}  // namespace vey_client::app
