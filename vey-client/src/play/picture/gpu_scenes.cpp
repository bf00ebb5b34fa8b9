/*
 * Opens render scenes on the client's Gpu for the picture and translates the renderer's failures
 * into the picture's own error type.
 */
#include "vey-client/src/play/picture/gpu_scenes.hpp"

#include "vey-common/src/error/try.hpp"
#include "vey-render/src/face/gpu.hpp"

namespace vey_client::play::picture {

OpenSceneError picture_error(const vey_render::scene::OpenSceneError& error) {
  using Render = vey_render::scene::OpenSceneError;
  return std::visit(
      [](const auto& e) -> OpenSceneError {
        // Every alternative but OutOfBudget takes the other branch, so a new one must have a name
        // or this does not compile.
        if constexpr (std::is_same_v<std::decay_t<decltype(e)>, Render::OutOfBudget>) {
          return open_scene_error::OutOfBudget{e.refused};
        } else {
          return open_scene_error::RockKindMissing{e.name};
        }
      },
      error.error);
}

std::expected<std::unique_ptr<SceneHandle>, OpenSceneError> GpuScenes::open_scene(
    const vey_asset::field::FieldLayout* field) {
  // A null field stays an empty layout; otherwise the layout is copied.
  std::optional<vey_asset::field::FieldLayout> layout;
  if (field) layout = *field;
  auto opened = VEY_TRY(gpu_.open_scene(layout), picture_error);
  return std::make_unique<GpuScene>(std::move(opened));
}

}  // namespace vey_client::play::picture
