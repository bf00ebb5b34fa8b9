/*
 * Turns a welcome into the shown match and feeds record batches into it. `welcomed` lets
 * `open_match` build the picture, orders, UI, view and clock from the last kept batch's welcome,
 * then run the kept batches through `apply`. From a previous match the orders and the UI are moved
 * over, while the picture and the clock start anew. Errors travel as `ShowError`; `welcomed` turns
 * them into the run's failure, whereas `apply` hands them to its caller unchanged.
 */
#include "vey-client/src/play/show.hpp"

#include <algorithm>

#include "vey-common/src/error/try.hpp"
#include "vey-common/src/logging/log.hpp"

VEY_LOG_TARGET("vey_client::play::show");

namespace vey_client::play {

namespace {

using vey_common::error::into;

// Where a new match's camera looks first: the first team's station.
vey_shader_common::GridPos first_focus(const vey_asset::field::FieldLayout& layout) {
  return layout.sides.alpha.station.position;
}

// The empty tables are static because a reference is returned: it must stay valid after the call,
// also when no assets are loaded.
const picture::AssetTables& tables_of(const PlayParts& parts) {
  static const picture::AssetTables kNoTables;
  return parts.assets ? parts.assets->tables : kNoTables;
}

std::expected<std::shared_ptr<const vey_asset::field::FieldLayout>, ShowError> field_layout(
    const PlayParts& parts, const vey_protocol::AssetName& field) {
  if (parts.assets) {
    const auto found = parts.assets->field_layouts.find(field);
    // An entry that is present but holds no layout counts as missing too, so callers may
    // dereference the result without a check.
    if (found != parts.assets->field_layouts.end() && found->second != nullptr) return found->second;
  }
  return std::unexpected(show_error::FieldMissing{field});
}

// The welcome's batch: its first welcome with that record's tick, the largest tick of its records
// and its arrival.
struct WelcomeBatch {
  const vey_protocol::Welcome* welcome = nullptr;
  vey_protocol::Tick tick = 0;
  vey_protocol::Tick largest = 0;
  Instant arrival;
};

// Runs through all records even after the welcome is found, since `largest` needs them all. With a
// welcome at tick 40 followed by records at 42 and 41, `tick` is 40 and `largest` is 42. The
// returned pointer refers into `batch`, which must therefore outlive the result.
WelcomeBatch welcome_of(const session::RecordBatch& batch) {
  WelcomeBatch found{.arrival = batch.arrival};
  for (const auto& [tick, record] : batch.records) {
    found.largest = std::max(found.largest, tick);
    if (found.welcome != nullptr) continue;
    if (const auto* welcome = std::get_if<vey_protocol::Welcome>(&record)) {
      found.welcome = welcome;
      found.tick = tick;
    }
  }
  return found;
}

// Steps 2 to 8 of the welcome: the shown match with every kept batch applied, and its orders.
std::expected<std::pair<Shown, picture::orders::OrderList>, ShowError> open_match(
    const std::vector<session::RecordBatch>& batches, std::optional<Previous>& previous, const StepContext& context) {
  PlayParts& parts = context.parts;
  PlayGpu& gpu = context.gpu;
  // `found` and `welcome` point into `batches.back()`, so the batches must stay in place until the
  // clock and the orders are set up from them.
  const WelcomeBatch found = welcome_of(batches.back());
  const vey_protocol::Welcome& welcome = *found.welcome;
  const std::shared_ptr<const vey_asset::field::FieldLayout> layout = VEY_TRY(field_layout(parts, welcome.settings.field));
  auto opened = VEY_TRY(picture::Picture::open(gpu, welcome, found.tick, layout, tables_of(parts)),
                        into<show_error::Picture>);

  std::optional<ui::Ui> ui;
  std::optional<picture::orders::OrderList> orders;
  if (previous) {
    // The kept orders are told of the new stream and its last order before they are moved out; a
    // first match builds its list from the same two values.
    previous->orders.welcomed(picture::orders::welcome_stream(welcome), welcome.last_order);
    orders.emplace(std::move(previous->orders));
    ui.emplace(std::move(previous->shown.ui));
    // Only the orders and the UI have been moved out of `previous` so far, so its picture can
    // still tell which field it showed.
    if (previous->shown.picture.contents.settings.field != opened.contents.settings.field) {
      ui->new_field(first_focus(*layout));
    } else {
      // The new scene holds no overlays yet, so the next frame must hand them out whole.
      ui->watch.kept_overlays.reset();
    }
  } else {
    ui.emplace(ui::Ui::at(first_focus(*layout)));
    orders.emplace(picture::orders::welcome_stream(welcome), welcome.last_order);
  }

  // Takes the view that `Play::join` opened in advance and leaves the slot empty, so a later join
  // opens another. Without one, the view is opened here, and a refusal ends the welcome.
  std::unique_ptr<MatchView> view = std::move(parts.view_ahead);
  if (!view) {
    view = VEY_TRY(gpu.open_view(), [](vey_render::memory::OutOfBudget refused) -> ShowError {
      return show_error::View{refused};
    });
  }
  // Read before the next statement moves the UI into the match.
  const vey_render::view::CameraPose pose = ui->camera.rig.pose();
  Shown shown{std::move(opened), PlayView{std::move(view), pose}, std::move(*ui), session::watch::NetworkWatch{},
              session::clock::RenderClock(found.largest, found.arrival)};
  // The welcome's own batch is the last element, so it is applied here like the others. The first
  // batch that fails ends the opening, and the half-built match is dropped.
  for (const session::RecordBatch& batch : batches) VEY_TRY(apply(shown, *orders, batch, parts, gpu, context.now));
  return std::pair{std::move(shown), std::move(*orders)};
}

}  // namespace

std::expected<state::Welcomed, InnerAppFailure> welcomed(session::Session session,
                                                         vey_transport::client::LinkSender link,
                                                         std::vector<session::RecordBatch> batches,
                                                         session::Login login, std::optional<Previous> previous,
                                                         const StepContext& context) {
  PlayParts& parts = context.parts;
  auto [shown, orders] = VEY_TRY(open_match(batches, previous, context), [&](ShowError error) {
    return into_failure(std::move(error), parts.data_folder, context.gpu.quality());
  });
  // The previous match and its view go only now that the new one is built.
  previous.reset();
  VEY_INFO(kWelcomeOpened, "player"_f = shown.picture.contents.viewer.value());
  // Reached only once the match is built: a welcome that failed has returned above and leaves the
  // attempts, the note and the retry count as they were.
  parts.losses.restart_attempts();
  parts.screens.note.reset();
  parts.screens.retries = 0;
  // Every welcome arms the side pick anew for a menu session and spends it for the others.
  parts.screens.match_once = !parts.screens.from_menu;
  return state::Welcomed{std::move(session), std::move(shown), std::move(orders), std::move(login), std::move(link)};
}

std::expected<void, ShowError> apply(Shown& shown, picture::orders::OrderList& orders,
                                     const session::RecordBatch& batch, PlayParts& parts, PlayGpu& gpu, Instant now) {
  parts.decode_time += batch.decode_time;
  if (!batch.records.empty()) {
    // The clock is updated before `at(now)` is asked below, so the records are applied at a time
    // that already takes this batch into account. A batch without records skips the clock but
    // still reaches the watch.
    shown.clock.upkeep(batch);
    for (const auto& [tick, record] : batch.records) {
      if (const auto* bitrate = std::get_if<vey_protocol::Bitrate>(&record)) {
        shown.watch.set_server_bitrate(bitrate->bps);
      }
    }
  }
  shown.watch.batch(batch);
  const bool settings = std::ranges::any_of(
      batch.records, [](const auto& record) { return std::holds_alternative<vey_protocol::MatchSettings>(record.second); });
  std::optional<vey_protocol::AssetName> field;
  // Copied before the records are applied, because applying them can change the picture's
  // settings. Without a settings record it stays empty, and the field check below is skipped.
  if (settings) field = shown.picture.contents.settings.field;

  const picture::AssetTables& tables = tables_of(parts);
  VEY_TRY(shown.picture.apply(batch.records, orders, tables.kinds, shown.clock.at(now), tables.bodies),
          into<show_error::Picture>);

  // Settings that name the same field keep the scene. Only a different name looks up a layout,
  // reopens the scene and moves the UI to the new field.
  if (field && shown.picture.contents.settings.field != *field) {
    const auto layout = VEY_TRY(field_layout(parts, shown.picture.contents.settings.field));
    VEY_TRY(shown.picture.reopen(gpu, layout, tables), into<show_error::Picture>);
    shown.ui.new_field(first_focus(*layout));
  }
  return {};
}

}  // namespace vey_client::play
