#pragma once
// The welcome and the record batches: the welcome opens the shown match (picture, UI, orders,
// view, watch and clock) and applies every batch kept until then; each later batch is applied as
// it arrives. Every failure here ends the run.
//
//   play.state = VEY_TRY(show::welcomed(std::move(session), std::move(link), std::move(batches), …));
//   VEY_TRY(show::apply(shown, orders, batch, parts, gpu, now), into_failure);
//
// FIXME: `apply` hands the records to the picture at the clock's time and keeps the clock, the
// watch and the decode time; a field change that reopens the scene and the UI's overlays come with
// the welcome's own work, which replaces these behind the same calls.
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "vey-client/src/play/play.hpp"

namespace vey_client::play::show {

inline constexpr std::string_view kWelcomeOpened = "the welcome's picture opened";

namespace show_error {
// The match names a field layout that the loaded assets do not hold.
struct FieldMissing {
  vey_protocol::AssetName field;
};
// The picture failed to open, apply or reopen.
struct Picture {
  picture::PictureFailure failure;
};
// The memory line refused the match view's resources.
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
  return "vey_client::play::show::ShowError";
}
}  // namespace show_error

// The run's failure for a welcome or batch that was not shown.
// FIXME: every error ends the run behind the error-exit notice; the notices by error (a missing
// field's, a view out of memory) come with the welcome's own work.
[[nodiscard]] InnerAppFailure into_failure(ShowError error, const std::filesystem::path& data_folder,
                                           const vey_render::quality::Quality& quality);

// Opens the shown match from the last kept batch's welcome and applies every kept batch in order.
[[nodiscard]] std::expected<state::Welcomed, InnerAppFailure> welcomed(
    session::Session session, vey_transport::client::LinkSender link, std::vector<session::RecordBatch> batches,
    session::Login login, std::optional<Previous> previous, PlayParts& parts, PlayGpu& gpu,
    const vey_render::quality::Quality& quality, Instant now);

// Applies one batch to the shown match.
[[nodiscard]] std::expected<void, ShowError> apply(Shown& shown, picture::orders::OrderList& orders,
                                                   const session::RecordBatch& batch, PlayParts& parts, PlayGpu& gpu,
                                                   Instant now);

}  // namespace vey_client::play::show
