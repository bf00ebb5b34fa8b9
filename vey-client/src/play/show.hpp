#pragma once
// The welcome and the record batches: the welcome opens the shown match (picture, UI, orders,
// view, watch and clock) and applies every batch kept until then, the welcome's own last; each
// later batch is applied as it arrives. Every failure here ends the run.
//
//   become(VEY_TRY(vey_client::play::welcomed(std::move(session), std::move(link), std::move(batches), …, context)));
//   VEY_TRY(vey_client::play::apply(shown, orders, batch, parts, gpu, now),
//           [&](ShowError e) { return vey_client::play::into_failure(std::move(e), parts.data_folder, gpu.quality()); });
//
// Main thread only. The asset loading always exists here: a join starts only once every asset is
// installed, and only a join leads to a welcome.
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "vey-client/src/play/play.hpp"

namespace vey_client::play {

inline constexpr std::string_view kWelcomeOpened = "the welcome's picture opened";

namespace show_error {
// The match names a field layout that the loaded assets do not hold: an installation fault,
// versus `Picture`, where the assets hold the field but the picture or its scene failed.
struct FieldMissing {
  vey_protocol::AssetName field;
};
// The picture failed to open, apply or reopen: its scene was refused (the memory line, or a rock
// kind that is not installed), or a shown class names a model that is not installed.
struct Picture {
  picture::PictureFailure failure;
};
// The memory line refused the match view's resources, versus `Picture` with a scene refusal,
// where it refused one of the scene's tables.
struct View {
  vey_render::memory::OutOfBudget refused;
};

[[nodiscard]] inline auto describe(const FieldMissing& e) {
  return vey_common::error::describing::newtype_variant("FieldMissing", e.field);
}
[[nodiscard]] inline auto describe(const Picture& e) {
  return vey_common::error::describing::newtype_variant("Picture", e.failure);
}
[[nodiscard]] inline auto describe(const View& e) {
  return vey_common::error::describing::newtype_variant("View", e.refused);
}
}  // namespace show_error

using ShowError = std::variant<show_error::FieldMissing, show_error::Picture, show_error::View>;

namespace show_error {
constexpr std::string_view escalated_type_name(std::type_identity<ShowError>) {
  return "vey_client::play::ShowError";
}
}  // namespace show_error

// The run's failure for a welcome or batch that was not shown: a missing field or a model the
// picture lacks is the `AssetFailed` notice with a report; memory the GPU refused saves the quality
// preset one step below `quality` (the ceiling the GPU fitted at) and ends as `OverBudget`.
[[nodiscard]] InnerAppFailure into_failure(ShowError error, const std::filesystem::path& data_folder,
                                           const vey_render::quality::Quality& quality);

// Opens the shown match from the first welcome of the last kept batch and applies every kept batch
// in arrival order. Consumes the session, the link, the login and the previous match; on a failure
// they are dropped with it, and a refusal of the memory line saves the preset below the GPU's
// quality. The step's node is not used.
[[nodiscard]] std::expected<state::Welcomed, InnerAppFailure> welcomed(
    session::Session session, vey_transport::client::LinkSender link, std::vector<session::RecordBatch> batches,
    session::Login login, std::optional<Previous> previous, const StepContext& context);

// Applies one batch to the shown match: its decode time, the clock's and the watch's upkeep, the
// records at the render time, and a new scene when the match settings change the field.
// FIXME: it still takes three of a step's parts loose where `welcomed` takes the `StepContext`.
[[nodiscard]] std::expected<void, ShowError> apply(Shown& shown, picture::orders::OrderList& orders,
                                                   const session::RecordBatch& batch, PlayParts& parts, PlayGpu& gpu,
                                                   Instant now);

}  // namespace vey_client::play
