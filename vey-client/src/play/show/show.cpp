/*
 * Opens the shown match from a welcome and applies record batches to it, in the namespace
 * `play::show`. `welcomed` looks up the field layout, opens the picture, takes the orders and UI
 * from a previous match or makes new ones, opens a view, and then passes each kept batch to
 * `apply`. Its errors go through the local `failed`, which calls `into_failure`, while `apply`
 * returns the bare `ShowError`. The previous match stays alive until the new one has taken every
 * batch.
 */
#include "vey-common/src/error/try.hpp"
#include "vey-client/src/play/show/show.hpp"

#include <algorithm>

#include "vey-common/src/error/error.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"

VEY_LOG_TARGET("vey_client::play::show");

namespace vey_client::play::show {

namespace {

using vey_common::error::into;

// The largest tick among the batch's records; none for a batch without records.
std::optional<vey_protocol::Tick> largest_tick(const session::RecordBatch& batch) {
  std::optional<vey_protocol::Tick> largest;
  // For the first record `value_or(tick)` compares the tick with itself, so no start value is
  // needed. Ticks 7, 9, 8 give 7, then 9, then 9.
  for (const auto& [tick, record] : batch.records) largest = std::max(largest.value_or(tick), tick);
  return largest;
}

// Where a new match's camera looks first: the first team's station.
// FIXME: the in-match UI's own rule for the first focus comes with it.
vey_shader_common::GridPos first_focus(const vey_asset::field::FieldLayout& layout) {
  return layout.sides.alpha.station.position;
}

}  // namespace

// Folder and quality stay unnamed because the result depends on the error alone: it is escalated
// and wrapped as an unexpected exit, whichever alternative it holds.
InnerAppFailure into_failure(ShowError error, const std::filesystem::path&, const vey_render::quality::Quality&) {
  return inner_app::failure::Exit{decide::ErrorExit::unexpected(vey_common::error::escalate(std::move(error)))};
}

std::expected<state::Welcomed, InnerAppFailure> welcomed(session::Session session,
                                                         vey_transport::client::LinkSender link,
                                                         std::vector<session::RecordBatch> batches,
                                                         session::Login login, std::optional<Previous> previous,
                                                         PlayParts& parts, PlayGpu& gpu,
                                                         const vey_render::quality::Quality& quality, Instant now) {
  const auto failed = [&](ShowError error) { return into_failure(std::move(error), parts.data_folder, quality); };
  const session::RecordBatch& last = batches.back();
  const vey_protocol::Welcome* welcome = nullptr;
  vey_protocol::Tick welcome_tick = 0;
  // Both variables are overwritten for each record until the break, so they end up describing the
  // same one. With another record at tick 5 and the welcome at tick 6, the loop stops with
  // `welcome_tick` 6. The pointer refers into `batches`, which must not change while it is used.
  for (const auto& [tick, record] : last.records) {
    welcome = std::get_if<vey_protocol::Welcome>(&record);
    welcome_tick = tick;
    if (welcome != nullptr) break;
  }
  // A join starts only once the assets are in, so a welcome always finds a loader.
  if (!parts.assets) return std::unexpected(failed(show_error::FieldMissing{welcome->settings.field}));
  assets::Assets& assets = *parts.assets;
  const auto found = assets.field_layouts.find(welcome->settings.field);
  if (found == assets.field_layouts.end()) {
    return std::unexpected(failed(show_error::FieldMissing{welcome->settings.field}));
  }
  const std::shared_ptr<const vey_asset::field::FieldLayout> layout = found->second;
  // The picture is opened before anything is taken from `previous`, as the field comparison below
  // needs the new picture's settings next to the old one's.
  auto opened = VEY_TRY(picture::Picture::open(gpu, *welcome, welcome_tick, layout, assets.tables),
                        [&](picture::PictureFailure f) { return failed(show_error::Picture{std::move(f)}); });

  std::optional<ui::Ui> kept_ui;
  std::optional<picture::orders::OrderList> orders;
  if (previous) {
    // The list learns the new stream and last order while still in `previous`, then moves on with
    // its contents; without a previous match, a new list starts from the same two values.
    previous->orders.welcomed(picture::orders::welcome_stream(*welcome), welcome->last_order);
    orders.emplace(std::move(previous->orders));
    kept_ui.emplace(std::move(previous->shown.ui));
    // FIXME: the same field keeps the UI and clears its kept overlays, once the UI keeps any.
    if (previous->shown.picture.contents.settings.field != opened.contents.settings.field) {
      kept_ui->new_field(first_focus(*layout));
    }
  } else {
    kept_ui.emplace(ui::Ui::at(first_focus(*layout)));
    orders.emplace(picture::orders::welcome_stream(*welcome), welcome->last_order);
  }
  // The previous match still holds its own view at this point, so for a while both exist, and the
  // memory has to hold the two.
  auto view = VEY_TRY(gpu.open_view(), [&](vey_render::memory::OutOfBudget refused) {
    return failed(show_error::View{refused});
  });
  // Taken before the UI is moved into `shown` below.
  const vey_render::view::CameraPose pose = kept_ui->camera().pose();
  // The clock starts from the largest tick of the last batch, not the welcome's own: with a
  // welcome at 6 and a later record at 8 it starts at 8, paired with that batch's arrival.
  Shown shown{std::move(opened), PlayView{std::move(view), pose}, std::move(*kept_ui), {},
              session::clock::RenderClock(largest_tick(last).value_or(welcome_tick), last.arrival)};
  // The last batch is included, so the records that came along with the welcome are applied too,
  // after those of the earlier batches.
  for (const session::RecordBatch& batch : batches) {
    VEY_TRY(apply(shown, *orders, batch, parts, gpu, now), failed);
  }
  // The previous match and its view go only now that the new one is built.
  previous.reset();
  VEY_INFO(kWelcomeOpened, "player"_f = shown.picture.contents.viewer.value());
  parts.losses.restart_attempts();
  parts.screens.note.reset();
  parts.screens.retries = 0;
  // A session from the menu leaves the flag as it stands; any other sets it.
  if (!parts.screens.from_menu) parts.screens.match_once = true;
  return state::Welcomed{std::move(session), std::move(shown), std::move(*orders), std::move(login), std::move(link)};
}

std::expected<void, ShowError> apply(Shown& shown, picture::orders::OrderList& orders,
                                     const session::RecordBatch& batch, PlayParts& parts, PlayGpu&, Instant now) {
  parts.decode_time += batch.decode_time;
  // Must come before `shown.clock.at(now)` below, so that the render time handed to the picture
  // already reflects this batch. It runs for a batch without records as well.
  shown.clock.upkeep(batch);
  for (const auto& [tick, record] : batch.records) {
    if (const auto* bitrate = std::get_if<vey_protocol::session::Bitrate>(&record)) {
      shown.watch.set_server_bitrate(bitrate->bps);
    }
  }
  shown.watch.batch(batch);
  // Static, so that the reference chosen on the next line is bound to a lasting object in either
  // case and no tables are copied.
  static const picture::AssetTables kNoTables;
  const picture::AssetTables& tables = parts.assets ? parts.assets->tables : kNoTables;
  VEY_TRY(shown.picture.apply(batch.records, orders, tables.kinds, shown.clock.at(now), tables.bodies),
          into<show_error::Picture>);
  return {};
}

}  // namespace vey_client::play::show
