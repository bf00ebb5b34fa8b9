#include "vey-client/src/play/show.hpp"

#include "vey-client/src/play/assets/load_failure.hpp"
#include "vey-client/src/preset/preset.hpp"
#include "vey-common/src/error/error.hpp"

namespace vey_client::play {

namespace {

using vey_common::error::escalate;

// A model or field the assets lack: the player is told the asset failed, and a report goes with it.
InnerAppFailure asset_failed(const vey_protocol::AssetName& asset, vey_common::error::VEYError error) {
  return inner_app::failure::Exit{
      decide::ErrorExit{notice::player_notice::AssetFailed{std::string(asset.text())}, std::move(error)}};
}

// The memory line refused: the next run starts a step lower.
InnerAppFailure over_budget(vey_render::memory::OutOfBudget refused, const std::filesystem::path& data_folder,
                            const vey_render::quality::Quality& quality) {
  preset::QualityPreset::save_below(data_folder, quality);
  return inner_app::failure::Gpu{vey_render::gpu::OverBudget{refused}};
}

}  // namespace

InnerAppFailure into_failure(ShowError error, const std::filesystem::path& data_folder,
                             const vey_render::quality::Quality& quality) {
  if (auto* missing = std::get_if<show_error::FieldMissing>(&error)) {
    // The assets lack what the spoke names: an installation fault, ended and reported as the
    // loading ends an asset its set lacks.
    return assets::into_failure(assets::load_failure::Missing{missing->field}, data_folder, quality);
  }
  if (auto* view = std::get_if<show_error::View>(&error)) return over_budget(view->refused, data_folder, quality);
  picture::PictureFailure& failure = std::get<show_error::Picture>(error).failure;
  if (auto* scene = std::get_if<picture::picture_failure::Scene>(&failure)) {
    if (auto* refused = std::get_if<picture::open_scene_error::OutOfBudget>(&scene->error)) {
      return over_budget(refused->refused, data_folder, quality);
    }
    const vey_protocol::AssetName rock = std::get<picture::open_scene_error::RockKindMissing>(scene->error).name;
    return asset_failed(rock, escalate(std::move(failure)));
  }
  const vey_protocol::AssetName asset = std::get<picture::picture_failure::ClassAsset>(failure).asset;
  return asset_failed(asset, escalate(std::move(failure)));
}

}  // namespace vey_client::play
