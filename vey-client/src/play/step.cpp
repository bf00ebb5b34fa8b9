// The play root's step: the watch, one install, the join asks and the wanted join, receiving, the
// bare lobby and the flush of the shown match's scene changes.
#include "vey-common/src/error/try.hpp"
#include "vey-client/src/play/play.hpp"

#include <chrono>
#include <utility>

#include "vey-client/src/play/screen_facts.hpp"
#include "vey-common/src/logging/log.hpp"

VEY_LOG_TARGET("vey_client::play");

namespace vey_client::play {

using vey_common::logging::Level;

// Returns the render time of the shown match, or none when no match is shown. The order matters:
// installing comes before `start_wanted`, so the step that installs the last asset can already
// start the join. A failure on the way returns at once, and the scene changes are then not
// flushed.
std::expected<std::optional<RenderTime>, InnerAppFailure> Play::step(const StepContext& context) {
  PlayParts& parts = context.parts;
  // The pointer is not kept for later: `start_wanted` can replace `state_`, so `advance_and_flush`
  // looks the match up again.
  if (Shown* match = shown()) match->watch.step(context.now);
  // Reaps on the first step and then at most once a second: after a reap at 10.0 s, a step at 10.9
  // s skips it and one at 11.0 s reaps again.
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
  // `state_` is looked at only after receiving, so the lobby steps with the state that receiving
  // left behind.
  if (auto* welcomed = std::get_if<state::Welcomed>(&state_)) {
    parts.lobby.step(lobby_of(*welcomed), welcomed->link, context.now);
  }
  auto span = VEY_SPAN(Level::Trace, "flush");
  auto inside = span.enter();
  return advance_and_flush(context);
}

// Only notes the wish and prepares for it; `start_wanted` starts the join in a later part of a
// step. Idle and stopped states let a join through, while one already wanted or under way is
// answered with `AlreadyPlaying` and changes nothing. Assets are started once and reused by later
// joins.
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
  if (!parts.view_ahead) {
    // A refusal leaves the view to the welcome, which reports it.
    if (auto view = context.gpu.open_view()) parts.view_ahead = std::move(*view);
  }
  // Cleared for every accepted join; `take_asks` sets it again after this returns when the ask
  // came from the menu.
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
  // If both asks arrive together, the menu wins: its join has set `parts.wanted`, so this one gets
  // `AlreadyPlaying` and the lobby stays off.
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
  // holds Ready back until they are (`presented`). An install still being written is: its rest
  // would otherwise ride in the match's first frame.
  if (!parts.assets || !parts.assets->all_installed() || !parts.wanted || context.gpu.writing()) return {};
  auto* stopped = std::get_if<state::Stopped>(&state_);
  // A join wanted while another session is still under way stays in `parts.wanted` and is tried
  // again on the next step.
  if (stopped == nullptr && !std::holds_alternative<state::Idle>(state_)) return {};
  session::Join join = std::move(*parts.wanted);
  // Moving from an optional leaves it engaged, so without the reset `join` would keep answering
  // `AlreadyPlaying`.
  parts.wanted.reset();
  std::optional<Previous> previous;
  // The same login after a stop is a return to the match: the previous one is carried along so
  // that the welcome can take over its orders and UI. A different login, or a start from idle,
  // forgets the earlier loss and its attempts instead.
  if (stopped != nullptr && stopped->login == join.login) {
    previous = std::move(stopped->previous);
  } else {
    parts.losses.link_lost.reset();
    parts.losses.restart_attempts();
  }
  VEY_INFO(kJoinStarts, "spoke"_f = join.login.spoke);
  // Copied because the task consumes `join`, while the `Joining` state needs the login too.
  session::Login login = join.login;
  auto task = VEY_TRY(session::JoinTask::start(context.node, parts.runtime, parts.transport, std::move(join)),
                      spawn_failure);
  become(state::Joining{std::move(task), std::move(previous), std::move(login)});
  return {};
}

std::optional<RenderTime> Play::advance_and_flush(const StepContext& context) {
  Shown* match = shown();
  if (match == nullptr) return std::nullopt;
  // One time serves the missiles, the scene and the caller, so all of them refer to the same
  // moment.
  const RenderTime time = match->clock.at(context.now);
  picture::Picture& picture = match->picture;
  if (const auto& assets = context.parts.assets) {
    // Writes into the same change queue that `apply_scene` reads below, so it has to run first for
    // the missiles to be part of this flush.
    picture.contents.missiles.advance(time.tick, picture.missile_context(assets->tables.bodies),
                                      picture.contents.changes);
  }
  if (const picture::SceneHandle* scene = picture.scene()) {
    auto applied = context.gpu.apply_scene(*scene, picture.contents.changes, time);
    // A refusal is recorded with the GPU and not returned: the queue is still cleared and the step
    // still yields its time.
    if (!applied) context.gpu.record_failure(vey_render::gpu::OverBudget{applied.error()});
  }
  // Emptied, not replaced: the queue keeps its room for the next step.
  picture.contents.changes.clear();
  return time;
}

}  // namespace vey_client::play
