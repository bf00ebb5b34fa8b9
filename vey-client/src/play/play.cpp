#include "vey-common/src/error/try.hpp"
#include "vey-client/src/play/play.hpp"

#include <algorithm>
#include <cstdlib>
#include <bit>
#include <span>
#include <utility>


#include "vey-client/src/inner_app/failures.hpp"
#include "vey-client/src/play/camera_view.hpp"
#include "vey-client/src/play/graphics/level.hpp"
#include "vey-client/src/play/rejoin_policy.hpp"
#include "vey-client/src/play/screens/note_words.hpp"
#include "vey-client/src/play/session/spoke_address.hpp"
#include "vey-client/src/play/show.hpp"
#include "vey-client/src/play/ui/linked_orders.hpp"
#include "vey-client/src/play/ui/view.hpp"
#include "vey-common/src/error/error.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-render/src/face/quality.hpp"

VEY_LOG_TARGET("vey_client::play");

// Every method of `Play` is here, by section:
//   [SECTION] The lasting parts and the state
//   [SECTION] The step and the join asks
//   [SECTION] Receiving: the join task's answer and the session's events
//   [SECTION] The redraw: the UI frame, the draw and after it

namespace vey_client::play {

namespace {

using vey_common::isolation::tree::SpawnTreeNode;
using vey_common::logging::Level;
using vey_common::runtime::RecvFailure;

bool holds_welcome(const session::RecordBatch& batch) {
  return std::ranges::any_of(batch.records, [](const auto& record) {
    return std::holds_alternative<vey_protocol::Welcome>(record.second);
  });
}

// A session thread's published end: none while unpublished; then no loss for `Finished` and the
// loss of a full channel or a panic.
struct SessionEndTaken {
  std::optional<session::Lost> loss;
};
std::optional<SessionEndTaken> take_end(session::Session& session) {
  auto end = session.handle.try_take();
  if (!end) return std::nullopt;
  session.ended = true;
  if (!*end) return SessionEndTaken{session::lost::Panicked{std::move(end->error())}};
  if (**end == session::SessionEnd::Backlogged) return SessionEndTaken{session::lost::ChannelFull{}};
  return SessionEndTaken{};
}

// The events this receive may take from a session: those that waited when it first looked, at
// least one so that a closed channel is seen, at most a full channel's worth.
std::size_t& budget_of(std::optional<std::size_t>& budget, const session::Session& session) {
  if (!budget) budget = std::clamp<std::size_t>(session.events.len(), 1, kEventsPerStep);
  return *budget;
}

// The clip block of the default look, as the near objects' reach reads it.
const std::array<float, 6>& default_clip() {
  static const std::array<float, 6> clip = [] {
    const auto words = vey_render::quality::Tuning::defaults().clip;
    std::array<float, 6> floats{};
    std::ranges::transform(words, floats.begin(), [](std::uint32_t w) { return std::bit_cast<float>(w); });
    return floats;
  }();
  return clip;
}

vey_render::quality::Quality smaller(const vey_render::quality::Quality& a, const vey_render::quality::Quality& b) {
  vey_render::quality::Quality q = a;
  for (const auto knob : vey_render::quality::kAllKnobs) q[knob] = std::min(a[knob], b[knob]);
  return q;
}

// The shown match's lobby, as the bare lobby and the bare entry read it.
lobby::LobbyMatch lobby_of(const state::Welcomed& welcomed) {
  const picture::Contents& match = welcomed.shown.picture.contents;
  return lobby::LobbyMatch{match.lobby, match.viewer, match.classes, match.settings};
}

// What picks the frame's screen.
ui_step::ScreenFacts screen_facts(const PlayState& state, const PlayParts& parts) {
  ui_step::ScreenFacts facts;
  facts.join = parts.wanted.has_value() || std::holds_alternative<state::Joining>(state) ||
               std::holds_alternative<state::Linked>(state);
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, state::Welcomed>) {
          facts.status = &s.shown.picture.contents.status;
          // A seat in the match (playing or respawning), as the lobby screen reads the lobby: a side
          // only chosen, or ships still owned, is no seat.
          const picture::Contents& c = s.shown.picture.contents;
          const auto entry = c.lobby.find(c.viewer);
          facts.seated = entry != c.lobby.end() && (std::holds_alternative<vey_protocol::seat::Playing>(entry->second.seat) ||
                                                    std::holds_alternative<vey_protocol::seat::Respawning>(entry->second.seat));
        } else if constexpr (!std::is_same_v<S, state::Idle>) {
          facts.match_kept = s.previous.has_value();
        }
      },
      state);
  return facts;
}

// What the bare entry shows: the form while no join is wanted or under way, the joining line
// until the welcome, then what the shown match's lobby calls for.
bare_entry::BareView entry_view(PlayState& state, const PlayParts& parts) {
  using bare_entry::Phase;
  const bool lobby_on = parts.lobby.is_on();
  if (auto* welcomed = std::get_if<state::Welcomed>(&state)) {
    const lobby::LobbyMatch lobby = lobby_of(*welcomed);
    return bare_entry::bare_view(Phase::Welcomed, std::nullopt, lobby_on, &lobby);
  }
  const bool open = !parts.wanted && (std::holds_alternative<state::Idle>(state) ||
                                      std::holds_alternative<state::Stopped>(state));
  if (!open) return bare_entry::bare_view(Phase::Joining, std::nullopt, lobby_on, nullptr);
  std::optional<std::string> note;
  if (parts.screens.note) note = screens::view::note_words(*parts.screens.note, parts.screens.spoke());
  return bare_entry::bare_view(Phase::Open, std::move(note), lobby_on, nullptr);
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] The lasting parts and the state
//-----------------------------------------------------------------------------

InnerAppFailure spawn_failure(vey_common::isolation::SpawnError error) {
  return inner_app::failure::Exit{decide::ErrorExit::unexpected(vey_common::error::escalate(std::move(error)))};
}

PlayParts PlayParts::make(PlayStart start) {
  std::string spoke = session::default_spoke();
  screens::Screens screens(spoke, start.assets_folder, start.successor);
  return PlayParts{
      .governor = governor::Governor::make({}, start.starting, governor::kTargetFps),
      .runtime = std::move(start.runtime),
      .assets = std::nullopt,
      .assets_folder = std::move(start.assets_folder),
      .data_folder = std::move(start.data_folder),
      .spoke = std::move(spoke),
      .settings = std::move(start.settings),
      .losses = rejoin::RecentLosses(start.seed),
      .screens = std::move(screens),
      .wanted = std::nullopt,
      .verdict = std::nullopt,
      .decode_time = {},
      .lobby = {},
      .transport = std::move(start.transport),
      .bare_entry_on = bare_entry_switch(),
  };
}

bool bare_entry_switch() {
  static const bool on = [] {
    const char* value = std::getenv("VEY_BARE_ENTRY");
    return value != nullptr && std::string_view(value) == "1";
  }();
  return on;
}

void Play::become(PlayState next) {
  std::visit([this](auto&& value) { state_.emplace<std::decay_t<decltype(value)>>(std::move(value)); }, std::move(next));
}

void Play::offer(ui::pass::UiPass& pass, const ui::pass::UiInput& input) {
  Shown* match = shown();
  const bool held = match != nullptr && match->ui.holds_pointer();
  if (pass.take(input, held)) return;
  if (match != nullptr) match->ui.input(input);
}

Shown* Play::shown() {
  return std::visit(
      [](auto& s) -> Shown* {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, state::Welcomed>) {
          return &s.shown;
        } else if constexpr (std::is_same_v<S, state::Idle>) {
          return nullptr;
        } else {
          return s.previous ? &s.previous->shown : nullptr;
        }
      },
      state_);
}

bool Play::session_under_way(const PlayParts& parts) const {
  return parts.wanted || std::holds_alternative<state::Joining>(state_) ||
         std::holds_alternative<state::Linked>(state_) || std::holds_alternative<state::Welcomed>(state_);
}

//-----------------------------------------------------------------------------
// [SECTION] The step and the join asks
//-----------------------------------------------------------------------------

std::expected<std::optional<RenderTime>, InnerAppFailure> Play::step(const StepContext& context) {
  PlayParts& parts = context.parts;
  if (Shown* match = shown()) match->watch.step(context.now);
  if (!reaped_at_ || context.now - *reaped_at_ >= std::chrono::seconds(1)) {
    parts.screens.openers.reap();
    reaped_at_ = context.now;
  }
  if (parts.assets) {
    VEY_TRY(parts.assets->install(context.gpu), [&](assets::LoadFailure failure) {
      return assets::into_failure(std::move(failure), parts.data_folder, context.gpu.quality());
    });
  }
  VEY_TRY(start_wanted(context));
  {
    auto span = VEY_SPAN(Level::Trace, "receive");
    auto inside = span.enter();
    VEY_TRY(receive(context));
  }
  if (auto* welcomed = std::get_if<state::Welcomed>(&state_)) {
    parts.lobby.step(lobby_of(*welcomed), welcomed->link, context.now);
  }
  auto span = VEY_SPAN(Level::Trace, "flush");
  auto inside = span.enter();
  return advance_and_flush(context);
}

std::expected<join::JoinAsked, InnerAppFailure> Play::join(const StepContext& context, session::Login login) {
  PlayParts& parts = context.parts;
  const bool playing = std::holds_alternative<state::Joining>(state_) || std::holds_alternative<state::Linked>(state_) ||
                       std::holds_alternative<state::Welcomed>(state_);
  if (parts.wanted || playing) return join::JoinAsked::AlreadyPlaying;
  if (!parts.assets) {
    parts.assets.emplace(VEY_TRY(assets::Assets::start(context.node, parts.assets_folder), [&](assets::LoadFailure failure) {
      return assets::into_failure(std::move(failure), parts.data_folder, context.gpu.quality());
    }));
  }
  parts.screens.from_menu = false;
  parts.wanted = session::Join{std::move(login), std::chrono::nanoseconds{0}};
  return join::JoinAsked::Waiting;
}

std::expected<void, InnerAppFailure> Play::take_asks(const StepContext& context, UiAsks asks) {
  PlayParts& parts = context.parts;
  if (asks.menu) {
    const join::JoinAsked asked = VEY_TRY(join(context, session::Login{parts.spoke, std::move(*asks.menu)}));
    VEY_INFO(kMenuAsked, "asked"_f = join::name(asked));
    if (asked == join::JoinAsked::Waiting) {
      parts.lobby.turn_off();
      parts.screens.from_menu = true;
    }
  }
  if (asks.bare) {
    const join::JoinAsked asked = VEY_TRY(join(context, session::Login{parts.spoke, std::move(*asks.bare)}));
    VEY_INFO(kBareAsked, "asked"_f = join::name(asked));
    if (asked == join::JoinAsked::Waiting) parts.lobby.turn_on();
  }
  return {};
}

std::expected<void, InnerAppFailure> Play::start_wanted(const StepContext& context) {
  PlayParts& parts = context.parts;
  // The driver's compiling is not waited for: the lobby says the graphics are being prepared and
  // holds Ready back until they are (`presented`).
  if (!parts.assets || !parts.assets->all_installed() || !parts.wanted) return {};
  auto* stopped = std::get_if<state::Stopped>(&state_);
  if (stopped == nullptr && !std::holds_alternative<state::Idle>(state_)) return {};
  session::Join join = std::move(*parts.wanted);
  parts.wanted.reset();
  std::optional<Previous> previous;
  if (stopped != nullptr && stopped->login == join.login) {
    previous = std::move(stopped->previous);
  } else {
    parts.losses.link_lost.reset();
    parts.losses.restart_attempts();
  }
  VEY_INFO(kJoinStarts, "spoke"_f = join.login.spoke);
  session::Login login = join.login;
  auto task = VEY_TRY(session::JoinTask::start(context.node, parts.runtime, parts.transport, std::move(join)),
                      spawn_failure);
  become(state::Joining{std::move(task), std::move(previous), std::move(login)});
  return {};
}

//-----------------------------------------------------------------------------
// [SECTION] Receiving: the join task's answer and the session's events
//-----------------------------------------------------------------------------

std::expected<void, InnerAppFailure> Play::receive(const StepContext& context) {
  std::optional<std::size_t> budget;
  for (;;) {
    bool again = false;
    if (std::holds_alternative<state::Joining>(state_)) {
      again = VEY_TRY(receive_joining(context));
    } else if (std::holds_alternative<state::Linked>(state_)) {
      again = VEY_TRY(receive_linked(context, budget));
    } else if (std::holds_alternative<state::Welcomed>(state_)) {
      VEY_TRY(receive_welcomed(context, budget));
    }
    if (!again) return {};
  }
}

std::expected<bool, InnerAppFailure> Play::receive_joining(const StepContext& context) {
  auto& joining = std::get<state::Joining>(state_);
  if (joining.task.answered) return false;
  auto answer = joining.task.answer.try_recv();
  std::optional<session::Lost> loss;
  if (!answer) {
    if (answer.error() == RecvFailure::Empty) return false;
    auto end = joining.task.handle.try_take();
    if (!end) return false;
    joining.task.answered = true;
    loss = session::lost::NoAnswer{};
    if (!*end) {
      if (auto* panicked = std::get_if<vey_common::isolation::task_error::Panicked>(&end->error())) {
        loss = session::lost::Panicked{std::move(panicked->panicked)};
      }
    }
  } else {
    joining.task.answered = true;
    if (!*answer) loss = std::move(answer->error());
  }
  std::optional<Previous> previous = std::move(joining.previous);
  session::Login login = std::move(joining.login);
  if (loss) {
    become(VEY_TRY(vey_client::play::decided(std::move(*loss), std::move(previous), std::move(login), context)));
    return false;
  }
  session::Entered entered = std::move(**answer);
  VEY_INFO(kAdmitted, "admitted"_f = vey_common::error::json(entered.admitted));
  auto session = VEY_TRY(session::Session::start(context.node, std::move(entered.link.events)), spawn_failure);
  become(state::Linked{std::move(session), std::move(previous), {}, std::move(login), std::move(entered.link.sender)});
  return true;
}

std::expected<bool, InnerAppFailure> Play::receive_linked(const StepContext& context,
                                                          std::optional<std::size_t>& budget) {
  auto& linked = std::get<state::Linked>(state_);
  if (linked.session.ended) return false;
  std::size_t& left = budget_of(budget, linked.session);
  std::optional<session::Lost> loss;
  while (left > 0 && !loss) {
    auto event = linked.session.events.try_recv();
    if (!event) {
      if (event.error() == RecvFailure::Empty) return false;
      auto end = take_end(linked.session);
      if (!end || !end->loss) return false;
      loss = std::move(end->loss);
      break;
    }
    --left;
    if (auto* lost = std::get_if<session::session_event::Lost>(&*event)) {
      loss = std::move(lost->lost);
      break;
    }
    auto& batch = std::get<session::session_event::Batch>(*event).batch;
    // A spoke that never welcomes must not grow the kept batches without bound.
    if (linked.batches.size() == kKeptBatches) {
      loss = session::lost::ChannelFull{};
      break;
    }
    const bool welcome = holds_welcome(batch);
    linked.batches.push_back(std::move(batch));
    if (welcome) {
      session::Session session = std::move(linked.session);
      vey_transport::client::LinkSender link = std::move(linked.link);
      std::vector<session::RecordBatch> batches = std::move(linked.batches);
      session::Login login = std::move(linked.login);
      std::optional<Previous> previous = std::move(linked.previous);
      become(VEY_TRY(vey_client::play::welcomed(std::move(session), std::move(link), std::move(batches), std::move(login),
                                                std::move(previous), context)));
      return true;
    }
  }
  if (!loss) return false;
  linked.session.ended = true;
  std::optional<Previous> previous = std::move(linked.previous);
  session::Login login = std::move(linked.login);
  become(VEY_TRY(vey_client::play::session_lost(std::move(*loss), std::move(previous), std::move(login), context)));
  return false;
}

std::expected<void, InnerAppFailure> Play::receive_welcomed(const StepContext& context,
                                                            std::optional<std::size_t>& budget) {
  auto& welcomed = std::get<state::Welcomed>(state_);
  if (welcomed.session.ended) return {};
  std::size_t& left = budget_of(budget, welcomed.session);
  std::optional<session::Lost> loss;
  while (left > 0) {
    auto event = welcomed.session.events.try_recv();
    if (!event) {
      if (event.error() == RecvFailure::Closed) {
        if (auto end = take_end(welcomed.session)) loss = std::move(end->loss);
      }
      break;
    }
    --left;
    if (auto* lost = std::get_if<session::session_event::Lost>(&*event)) {
      welcomed.session.ended = true;
      loss = std::move(lost->lost);
      break;
    }
    const auto& batch = std::get<session::session_event::Batch>(*event).batch;
    VEY_TRY(vey_client::play::apply(welcomed.shown, welcomed.orders, batch, context.parts, context.gpu, context.now),
            [&](vey_client::play::ShowError error) {
              return vey_client::play::into_failure(std::move(error), context.parts.data_folder, context.gpu.quality());
            });
  }
  if (!loss) return {};
  welcomed.orders.session_ended();
  std::optional<Previous> previous{Previous{std::move(welcomed.shown), std::move(welcomed.orders)}};
  session::Login login = std::move(welcomed.login);
  become(VEY_TRY(vey_client::play::session_lost(std::move(*loss), std::move(previous), std::move(login), context)));
  return {};
}

std::optional<RenderTime> Play::advance_and_flush(const StepContext& context) {
  Shown* match = shown();
  if (match == nullptr) return std::nullopt;
  const RenderTime time = match->clock.at(context.now);
  picture::Picture& picture = match->picture;
  if (const auto& assets = context.parts.assets) {
    picture.contents.missiles.advance(time.tick, picture.missile_context(assets->tables.bodies),
                                      picture.contents.changes);
  }
  if (const picture::SceneHandle* scene = picture.scene()) {
    auto applied = context.gpu.apply_scene(*scene, picture.contents.changes, time);
    if (!applied) context.gpu.record_failure(vey_render::gpu::OverBudget{applied.error()});
  }
  // Emptied, not replaced: the queue keeps its room for the next step.
  picture.contents.changes.clear();
  return time;
}

//-----------------------------------------------------------------------------
// [SECTION] The redraw: the UI frame, the draw and after it
//-----------------------------------------------------------------------------

std::expected<Drawn, InnerAppFailure> Play::frame(PlayParts& parts, const SpawnTreeNode& node,
                                                  const FrameInputs& inputs) {
  const StepContext context{parts, node, inputs.gpu, inputs.now};
  std::optional<RenderTime> time;
  {
    auto span = VEY_SPAN(Level::Trace, "step");
    auto inside = span.enter();
    time = VEY_TRY(step(context));
  }
  UiAsks asks;
  {
    auto span = VEY_SPAN(Level::Trace, "ui");
    auto inside = span.enter();
    asks = ui_frame(parts, inputs, time);
  }
  VEY_TRY(take_asks(context, std::move(asks)));
  std::optional<Drawn> drawn;
  {
    auto span = VEY_SPAN(Level::Trace, "draw");
    auto inside = span.enter();
    drawn.emplace(VEY_TRY(draw(parts, inputs, time)));
  }
  if (std::holds_alternative<vey_render::gpu::Drawn>(drawn->frame)) {
    auto span = VEY_SPAN(Level::Trace, "presented");
    auto inside = span.enter();
    presented(parts, inputs, *drawn);
  }
  return std::move(*drawn);
}

UiAsks Play::ui_frame(PlayParts& parts, const FrameInputs& inputs, std::optional<RenderTime> time) {
  // The toolkit wants a positive time step; the first frame and a clock that stood still get 1/60 s.
  float seconds = 1.0f / 60.0f;
  if (latest_frame_ && inputs.now > *latest_frame_) {
    seconds = std::chrono::duration<float>(inputs.now - *latest_frame_).count();
  }
  latest_frame_ = inputs.now;
  const float scale = inputs.pixels_per_point > 0.0f ? inputs.pixels_per_point : 1.0f;
  const ui::pass::FrameShape shape{.width = static_cast<float>(inputs.size.width) / scale,
                                   .height = static_cast<float>(inputs.size.height) / scale,
                                   .pixels_per_point = scale,
                                   .seconds = seconds};
  // The one choice of the frame's screen: whether the in-match UI runs and what the screens paint.
  const ui_step::ScreenKind kind = ui_step::screen_kind(screen_facts(state_, parts));
  // Once a run, the player's settings from the file join the pass's fixed values; the file's
  // missing values kept their defaults when it was read. The bindings follow the settings.
  if (!parts.screens.settings_pushed) {
    ui::settings::UiSettings live = inputs.pass.settings();
    live.take_player(parts.settings.file.player);
    inputs.pass.set_settings(std::move(live));
    parts.screens.settings_pushed = true;
  }
  UiAsks asks;
  acts_.clear();
  // The last frame's label request is drawn by now; the shown match's frame refills its room.
  if (Shown* match = shown(); match != nullptr && inputs.ui_frame.labels) {
    match->ui.reuse(std::move(*inputs.ui_frame.labels));
    inputs.ui_frame.labels.reset();
  }
  std::optional<ui::frame::UiOut> out;
  inputs.pass.run(shape, inputs.ui_frame, [&](ui::pass::UiContext& ui) {
    out = match_ui(parts, inputs, ui, kind, time, shape);
    if (layout_) {
      layout_();
    } else if (!parts.bare_entry_on) {
      paint_screens(parts, inputs, ui, kind);
    } else if (auto name = parts.bare_entry.show(entry_view(state_, parts))) {
      asks.bare = std::string(name->text());
    }
  });
  const Shown* match = shown();
  ui::CursorRequest request = ui::kFreeCursor;
  if (out && match != nullptr) {
    if (out->overlays) {
      if (const picture::SceneHandle* scene = match->picture.scene()) inputs.gpu.set_overlays(*scene, *out->overlays);
    }
    request = out->cursor;
  }
  if (inputs.cursor != nullptr) {
    parts.cursor.apply(*inputs.cursor, request);
    parts.cursor.show_icon(*inputs.cursor, inputs.pass.cursor_icon());
  }
  // The cursor put back is where the toolkit's pointer is too; the in-match UI has it already.
  if (request.restore) (void)inputs.pass.take(ui::pass::PointerMoved{request.restore->x, request.restore->y}, false);
  inputs.ui_frame.labels.reset();
  if (out && match != nullptr) inputs.ui_frame.labels = std::move(out->labels);
  // Clicks change state only now, in the order they were made.
  for (screens::ScreenAct& act : acts_) {
    if (auto name = screen_act(parts, inputs, act)) asks.menu = std::move(name);
  }
  return asks;
}

std::optional<ui::frame::UiOut> Play::match_ui(PlayParts& parts, const FrameInputs& inputs,
                                               ui::pass::UiContext& context, ui_step::ScreenKind kind,
                                               std::optional<RenderTime> time, const ui::pass::FrameShape& shape) {
  Shown* match = shown();
  if (match == nullptr || !time) return std::nullopt;  // its queue waits for a frame that runs it
  if (!ui_step::match_ui_runs(kind) || !parts.assets) {
    match->ui.drop_inputs();
    return std::nullopt;
  }
  ui::PictureView view(match->picture, parts.assets->tables);
  std::optional<picture::orders::LinkedOrders<vey_transport::client::LinkSender>> orders;
  if (auto* welcomed = std::get_if<state::Welcomed>(&state_)) orders.emplace(welcomed->orders, welcomed->link);
  const std::vector<session::watch::Problem> problems = match->watch.problems();
  // The renderer's newest read-backs, a frame or more late.
  if (const picture::SceneHandle* scene = match->picture.scene()) {
    if (const vey_render::missiles::VolleyList* list = inputs.gpu.volley_list(*scene)) {
      match->volleys.assign(list->volleys.begin(), list->volleys.end());
      match->volleys_at = list->stamp;
    }
  }
  static const vey_render::labels::LabelGroups kNoGroups;
  const vey_render::labels::LabelGroups& groups =
      match->view.view ? inputs.gpu.label_groups(*match->view.view) : kNoGroups;
  const ui::FrameIn in{.now = inputs.now,
                       .settings = inputs.pass.settings(),
                       .bindings = inputs.pass.bindings(),
                       .view = view,
                       .orders = orders ? &*orders : nullptr,
                       .time = *time,
                       .size = {shape.width, shape.height},
                       .read_back_volleys = match->volleys,
                       .read_back_time = match->volleys_at,
                       .read_back_groups = &groups,
                       .problems = problems,
                       .primary_press_on_ui = inputs.pass.primary_taken(),
                       .secondary_press_on_ui = inputs.pass.secondary_taken()};
  auto span = VEY_SPAN(Level::Trace, "ui.frame");
  auto inside = span.enter();
  return match->ui.frame(context, in);
}

std::expected<Drawn, InnerAppFailure> Play::draw(PlayParts& parts, const FrameInputs& inputs,
                                                 std::optional<RenderTime> time) {
  const vey_render::quality::Quality chosen =
      parts.verdict ? parts.verdict->quality : graphics::quality(parts.settings.file.graphics);
  std::optional<MatchViewRequest> request;
  Shown* match = shown();
  if (match != nullptr && time) {
    const vey_render::view::CameraPose pose = match->ui.camera().pose();
    static const picture::AssetTables kNoTables;
    const picture::AssetTables& tables = parts.assets ? parts.assets->tables : kNoTables;
    request = MatchViewRequest{.scene = match->picture.scene(),
                               .view = match->view.view.get(),
                               .quality = smaller(inputs.gpu.quality(), chosen),
                               .size = inputs.size,
                               .pose = pose,
                               .near = match->picture.near_objects(tables, pose, *time, default_clip()),
                               .time = *time};
  }
  const std::span<const MatchViewRequest> views = request ? std::span(&*request, 1) : std::span<const MatchViewRequest>();
  auto frame = VEY_TRY(inputs.gpu.frame(views, inputs.ui_frame), [&](auto&& error) {
    return inner_app::frame_failure(std::move(error), parts.data_folder, inputs.gpu.quality());
  });
  std::optional<vey_render::view::CameraPose> pose;
  if (request && std::holds_alternative<vey_render::gpu::Drawn>(frame)) {
    pose = request->pose;
    match->view.pose = request->pose;
  }
  return Drawn{std::move(frame), pose};
}

void Play::presented(PlayParts& parts, const FrameInputs& inputs, const Drawn& drawn) {
  const auto decode = std::exchange(parts.decode_time, {});
  parts.verdict.reset();
  if (const auto* report = std::get_if<vey_render::gpu::Drawn>(&drawn.frame)) {
    // Built off, and nothing turns it on: views are drawn at the graphics setting's quality.
    if (parts.governor.is_on()) {
      parts.verdict = parts.governor.given(*report, std::chrono::duration_cast<governor::Duration>(decode), inputs.now);
    }
    // Built is not ready while a pipeline still waits for its first draw: on a driver that
    // compiles at first use, the match's first frames would pay that compile.
    const std::uint8_t ready = inputs.gpu.warmed() ? report->residency : vey_render::gpu::kResidencyBuilding;
    if (parts.screens.graphics_ready <= 0 && ready > 0) VEY_INFO(kGraphicsReady);
    parts.screens.graphics_ready = static_cast<std::int8_t>(ready);
  }
  vey_transport::client::LinkSender* link = nullptr;
  if (auto* linked = std::get_if<state::Linked>(&state_)) link = &linked->link;
  if (auto* welcomed = std::get_if<state::Welcomed>(&state_)) link = &welcomed->link;
  if (link == nullptr) return;
  vey_protocol::session::ClientView view;
  if (parts.verdict) view.requested_bps = parts.verdict->request;
  if (drawn.pose) view.camera = camera_of(*drawn.pose, inputs.size.height);
  link->set_view(view);
}

}  // namespace vey_client::play
