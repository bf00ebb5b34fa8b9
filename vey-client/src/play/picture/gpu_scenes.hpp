#pragma once
// The GPU owner's side of the picture's scene opener: each scene the picture opens is a render
// scene of the client's `Gpu`, held by the picture through its handle.
//
//   GpuScenes scenes(gpu);
//   auto picture = VEY_TRY(Picture::open(scenes, welcome, tick, layout, tables));
//   auto* scene = static_cast<GpuScene*>(picture.scene());   // the render scene for the frame
#include <expected>
#include <memory>
#include <optional>

#include "vey-client/src/play/picture/render_scene.hpp"
#include "vey-render/src/face/failures.hpp"
#include "vey-render/src/face/frame.hpp"

namespace vey_render::gpu_root {
class Gpu;
}

namespace vey_client::play::picture {

// A render scene as the picture holds it.
class GpuScene final : public SceneHandle {
 public:
  explicit GpuScene(vey_render::scene::SceneHandle scene) : scene_(std::move(scene)) {}
  [[nodiscard]] std::optional<vey_shader_common::ShipRow> ship_row(vey_protocol::ShipId ship) const override {
    return scene_.ship_row(ship);
  }
  [[nodiscard]] vey_render::scene::SceneHandle& render() { return scene_; }
  [[nodiscard]] const vey_render::scene::SceneHandle& render() const { return scene_; }

 private:
  vey_render::scene::SceneHandle scene_;
};

// The renderer's reason as the picture reports it.
[[nodiscard]] OpenSceneError picture_error(const vey_render::scene::OpenSceneError& error);

class GpuScenes final : public SceneOpener {
 public:
  explicit GpuScenes(vey_render::gpu_root::Gpu& gpu) : gpu_(gpu) {}
  [[nodiscard]] std::expected<std::unique_ptr<SceneHandle>, OpenSceneError> open_scene(
      const vey_asset::field::FieldLayout* field) override;

 private:
  vey_render::gpu_root::Gpu& gpu_;
};

}  // namespace vey_client::play::picture
