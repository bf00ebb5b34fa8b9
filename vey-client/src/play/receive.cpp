// The play root's receiving: the join task's answer and the session's events, each taken without
// waiting, and the state each one leads to.
#include "vey-common/src/error/try.hpp"
#include "vey-client/src/play/play.hpp"

#include <algorithm>
#include <utility>

#include "vey-client/src/play/rejoin_policy.hpp"
#include "vey-client/src/play/show.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"

VEY_LOG_TARGET("vey_client::play");

namespace vey_client::play {

namespace {

using vey_common::runtime::RecvFailure;

// Each record is a pair whose second half is the variant looked at here; a welcome counts wherever
// it stands in the batch.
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
// Looks without waiting. While the end is unpublished it returns nothing and leaves `ended` unset,
// so a later step asks again; once the end is taken, `ended` makes the receivers below return
// early.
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
  // Measured once per `receive` and then only counted down, so events that arrive meanwhile wait
  // for the next step. With none waiting the budget is 1; with more than `kEventsPerStep` waiting
  // it is `kEventsPerStep`.
  if (!budget) budget = std::clamp<std::size_t>(session.events.len(), 1, kEventsPerStep);
  return *budget;
}

}  // namespace

// Runs the receiver of the state in force and goes round again only when a join became a link or a
// link was welcomed, so one step can go from the join's answer to applied batches. The budget
// lives outside the loop because the linked and welcomed receivers share it: with 10 events
// waiting and the welcome in the third, 7 are left for the welcomed state.
std::expected<void, InnerAppFailure> Play::receive(const StepContext& context) {
  std::optional<std::size_t> budget;
  for (;;) {
    bool again = false;
    if (std::holds_alternative<state::Joining>(state_)) {
      again = VEY_TRY(receive_joining(context));
    } else if (std::holds_alternative<state::Linked>(state_)) {
      again = VEY_TRY(receive_linked(context, budget));
    } else if (std::holds_alternative<state::Welcomed>(state_)) {
      // Leaves `again` false: whatever state follows a loss here is first looked at in the next
      // call.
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
    // An empty channel means that the task is still working. Any other failure means no answer
    // will come, so the task's end has to say why; if that isn't published yet, `answered` stays
    // false and the next step tries again.
    if (answer.error() == RecvFailure::Empty) return false;
    auto end = joining.task.handle.try_take();
    if (!end) return false;
    joining.task.answered = true;
    // The loss unless the task's end holds a panic; a task error of another kind keeps it.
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
  // `joining` refers into `state_`, which `become` replaces, so what the next state needs is moved
  // out first.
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
  // Has `receive` look at the new link at once, for events that already wait.
  return true;
}

// Keeps the batches that arrive before the welcome, in order, and hands them all over with it.
// Returns true only on that change of state; an empty channel, a spent budget or a loss gives
// false.
std::expected<bool, InnerAppFailure> Play::receive_linked(const StepContext& context,
                                                          std::optional<std::size_t>& budget) {
  auto& linked = std::get<state::Linked>(state_);
  if (linked.session.ended) return false;
  // A reference into the caller's budget, so each event taken here also lowers what the welcomed
  // state may take in the same step.
  std::size_t& left = budget_of(budget, linked.session);
  std::optional<session::Lost> loss;
  while (left > 0 && !loss) {
    auto event = linked.session.events.try_recv();
    if (!event) {
      if (event.error() == RecvFailure::Empty) return false;
      auto end = take_end(linked.session);
      // A closed channel whose end is unpublished is tried again in a later step; a session that
      // finished without a loss leaves the state as it is.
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
      // The check comes before the push, so exactly `kKeptBatches` batches fit and the next one
      // ends the link, even if it holds the welcome.
      loss = session::lost::ChannelFull{};
      break;
    }
    // Has to be asked before the batch is moved into the list on the next line.
    const bool welcome = holds_welcome(batch);
    linked.batches.push_back(std::move(batch));
    if (welcome) {
      // Everything is taken out of `linked` before `become` replaces the state it lives in. The
      // batches include the one with the welcome, as the last.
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
  // Covers the losses that did not pass through `take_end`: a `Lost` event and the full list of
  // kept batches.
  linked.session.ended = true;
  std::optional<Previous> previous = std::move(linked.previous);
  session::Login login = std::move(linked.login);
  become(VEY_TRY(vey_client::play::session_lost(std::move(*loss), std::move(previous), std::move(login), context)));
  return false;
}

// Applies each batch as it is taken, so when a loss follows, the batches before it are already in
// `shown` and `orders`.
std::expected<void, InnerAppFailure> Play::receive_welcomed(const StepContext& context,
                                                            std::optional<std::size_t>& budget) {
  auto& welcomed = std::get<state::Welcomed>(state_);
  if (welcomed.session.ended) return {};
  std::size_t& left = budget_of(budget, welcomed.session);
  std::optional<session::Lost> loss;
  while (left > 0) {
    auto event = welcomed.session.events.try_recv();
    if (!event) {
      // Only a closed channel leads to the session's end; an empty one just ends this step's
      // taking. Without a published end, or with one that carries no loss, the state stays
      // welcomed.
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
    // An error leaves `receive` at once as the app's failure; the events still in the channel are
    // not taken.
    VEY_TRY(vey_client::play::apply(welcomed.shown, welcomed.orders, batch, context.parts, context.gpu, context.now),
            [&](vey_client::play::ShowError error) {
              return vey_client::play::into_failure(std::move(error), context.parts.data_folder, context.gpu.quality());
            });
  }
  if (!loss) return {};
  // The orders are told before they move into `Previous`, which carries them and the shown match
  // on to the state after the loss.
  welcomed.orders.session_ended();
  std::optional<Previous> previous{Previous{std::move(welcomed.shown), std::move(welcomed.orders)}};
  session::Login login = std::move(welcomed.login);
  become(VEY_TRY(vey_client::play::session_lost(std::move(*loss), std::move(previous), std::move(login), context)));
  return {};
}

}  // namespace vey_client::play
