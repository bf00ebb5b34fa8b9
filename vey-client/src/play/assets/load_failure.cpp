/*
 * Turns a failure to load or install the assets into the way the run ends. into_failure picks a
 * branch by the alternative the variant holds, and the branches mostly finish in one of three
 * helpers: told gives a notice alone, reported a notice with the failure attached, and unexpected
 * passes the failure to the general error exit. A memory refusal and a worker's panic bypass the
 * helpers and keep failure kinds of their own. The failure travels by value and is moved into the
 * result, so a branch must read what it needs before that move.
 */
#include "vey-client/src/play/assets/load_failure.hpp"

#include <string>

#include "vey-client/src/notice/player_notice.hpp"
#include "vey-client/src/preset/preset.hpp"
#include "vey-common/src/error/error.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"

VEY_LOG_TARGET("vey_client::play::assets");

namespace vey_client::play::assets {

namespace {

namespace player_notice = notice::player_notice;
using inner_app::InnerAppFailure;
using vey_common::error::escalate;
using vey_common::error::json;

// The empty second field means no failure goes along for a report, so the callers log the details
// before they come here.
InnerAppFailure told(notice::PlayerNotice notice) {
  return inner_app::failure::Exit{decide::ErrorExit{std::move(notice), std::nullopt}};
}
// The notice with the failure itself, which the run's end writes into a failure report.
InnerAppFailure reported(notice::PlayerNotice notice, LoadFailure failure) {
  return inner_app::failure::Exit{decide::ErrorExit{std::move(notice), escalate(std::move(failure))}};
}
InnerAppFailure unexpected(LoadFailure failure) {
  return inner_app::failure::Exit{decide::ErrorExit::unexpected(escalate(std::move(failure)))};
}
std::string text_of(const vey_protocol::AssetName& asset) { return std::string(asset.text()); }

InnerAppFailure of_manifest(LoadFailure failure) {
  const auto& error = std::get<load_failure::Manifest>(failure).error;
  namespace me = vey_asset::manifest::manifest_error;
  if (std::holds_alternative<me::File>(error) || std::holds_alternative<me::Toml>(error)) {
    VEY_ERROR(kManifestDamaged, "failure"_f = json(failure));
    return told(player_notice::MissingInstall{});
  }
  if (const auto* stamp = std::get_if<me::StampMismatch>(&error)) {
    VEY_ERROR(kOtherBuild, "failure"_f = json(failure));
    // The wanted stamp may name no build; the notice then carries an empty string for it.
    const auto& wanted = stamp->wanted.build();
    return told(player_notice::AssetsMismatch{wanted ? std::string(wanted->text()) : std::string(), stamp->found});
  }
  // `error` refers into `failure`, so this move has to come after its last use.
  return unexpected(std::move(failure));
}

InnerAppFailure of_file(LoadFailure failure) {
  const auto& file = std::get<load_failure::File>(failure);
  const auto* decode = std::get_if<file_fault::Decode>(&file.fault);
  // A decode fault whose two hashes match is reported. One whose hashes differ, or a read fault
  // (where `decode` is null), falls through to the damaged notice.
  if (decode != nullptr && decode->expected == decode->actual) {
    // Copied out first: `file` points into `failure`, which the same call below moves away.
    std::string asset = text_of(file.asset);
    return reported(player_notice::AssetFailed{std::move(asset)}, std::move(failure));
  }
  const vey_protocol::AssetName asset = file.asset;
  return damaged(failure, asset);
}

InnerAppFailure of_install(LoadFailure failure, const std::filesystem::path& data_folder,
                           const vey_render::quality::Quality& quality) {
  auto& install = std::get<load_failure::Install>(failure);
  if (const auto* refused = std::get_if<vey_render::assets::InstallError::OutOfBudget>(&install.error.error)) {
    // The lower preset is saved before the failure is returned; the result then carries the
    // refused amount instead of a player notice.
    preset::QualityPreset::save_below(data_folder, quality);
    return inner_app::failure::Gpu{vey_render::gpu::OverBudget{refused->refused}};
  }
  std::string asset = text_of(install.asset);
  return reported(player_notice::AssetFailed{std::move(asset)}, std::move(failure));
}

}  // namespace

InnerAppFailure into_failure(LoadFailure failure, const std::filesystem::path& data_folder,
                             const vey_render::quality::Quality& quality) {
  if (std::holds_alternative<load_failure::Manifest>(failure)) return of_manifest(std::move(failure));
  if (std::holds_alternative<load_failure::File>(failure)) return of_file(std::move(failure));
  if (const auto* missing = std::get_if<load_failure::Missing>(&failure)) {
    std::string asset = text_of(missing->asset);
    return reported(player_notice::AssetFailed{std::move(asset)}, std::move(failure));
  }
  if (std::holds_alternative<load_failure::Install>(failure)) return of_install(std::move(failure), data_folder, quality);
  if (auto* panicked = std::get_if<load_failure::Panicked>(&failure)) {
    return inner_app::failure::Panicked{std::move(panicked->panicked)};
  }
  return unexpected(std::move(failure));  // a worker that could not be spawned
}

InnerAppFailure damaged(const LoadFailure& failure, const vey_protocol::AssetName& asset) {
  // The notice keeps only the asset's name, so this log line is where the read error or the two
  // hashes survive.
  VEY_ERROR(kFileDamaged, "failure"_f = json(failure));
  return told(player_notice::DamagedInstall{text_of(asset)});
}

}  // namespace vey_client::play::assets
