/*
 * Takes a loss through to the play root's next state: it is logged, `rejoin::decide` picks one
 * alternative, and the matching branch acts on it and returns. `session_lost` only puts a goodbye
 * in front of that and then hands over to `decided`. Both work on the shared `parts`, where the
 * loss history, the retry count and the menu's note outlive the single loss.
 */
#include "vey-common/src/error/try.hpp"
#include "vey-client/src/play/rejoin_policy.hpp"

#include <type_traits>

#include "vey-client/src/play/rejoin/log.hpp"
#include "vey-common/src/logging/log.hpp"

VEY_LOG_TARGET("vey_client::play::rejoin");

namespace vey_client::play {

namespace {

// The losses that show the spoke unreachable, each counted as a retry on the connecting screen.
bool shows_unreachable(const session::Lost& loss) {
  if (std::holds_alternative<session::lost::Unresolved>(loss)) return true;
  const auto* failed = std::get_if<session::lost::JoinFailed>(&loss);
  return failed != nullptr && (std::holds_alternative<vey_transport::client::join_error::Silent>(failed->error) ||
                               std::holds_alternative<vey_transport::client::join_error::Unreachable>(failed->error));
}

std::uint64_t whole_ms(std::chrono::nanoseconds delay) {
  // Cuts off the rest below a millisecond: 1,999,999 ns gives 1. A negative delay would wrap to a
  // huge number.
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count());
}

}  // namespace

std::expected<PlayState, InnerAppFailure> decided(session::Lost loss, std::optional<Previous> previous, session::Login login,
                                                  const StepContext& context) {
  PlayParts& parts = context.parts;
  const Instant now = context.now;
  rejoin::log_loss(loss, now);
  // Must be read before the next line, which moves `loss` away.
  const bool unreachable = shows_unreachable(loss);
  rejoin::Decision decision = rejoin::decide(std::move(loss), parts.losses, now);
  if (auto* rejoin = std::get_if<rejoin::decision::Rejoin>(&decision)) {
    if (rejoin->report) rejoin::report_loss(*rejoin->report);
    if (unreachable) ++parts.screens.retries;
    VEY_INFO(play::rejoin::kRejoins, "after_ms"_f = whole_ms(rejoin->delay));
    // `login` is passed without a move, since the `Joining` state below still takes it over.
    session::Join join{login, rejoin->delay};
    // If the task does not start, this returns the run's failure at once; the retry is already
    // counted by then.
    auto task = VEY_TRY(session::JoinTask::start(context.node, parts.runtime, parts.transport, std::move(join)),
                        spawn_failure);
    return state::Joining{std::move(task), std::move(previous), std::move(login)};
  }
  if (auto* stop = std::get_if<rejoin::decision::Stop>(&decision)) {
    rejoin::log_stop(stop->reason);
    parts.screens.note = rejoin::note_of(stop->reason);
    return state::Stopped{std::move(previous), std::move(login), std::move(stop->reason)};
  }
  if (auto* notice = std::get_if<rejoin::decision::Notice>(&decision)) {
    VEY_WARN(rejoin::kOtherBuild, "client"_f = notice->mismatch.client, "server"_f = notice->mismatch.server);
    parts.screens.note = screens::view::note::OtherBuild{notice->mismatch.client, notice->mismatch.server};
    return state::Stopped{std::move(previous), std::move(login), std::nullopt};
  }
  if (auto* poisoned = std::get_if<rejoin::decision::Poisoned>(&decision)) {
    return std::unexpected(inner_app::failure::Poisoned{std::move(poisoned->poisoned)});
  }
  // Whatever the branches above did not take must be `Panicked`. `std::get` throws on anything
  // else, so a new alternative of the decision needs its own branch before this line.
  return std::unexpected(inner_app::failure::Panicked{std::move(std::get<rejoin::decision::Panicked>(decision).panicked)});
}

std::expected<PlayState, InnerAppFailure> session_lost(session::Lost loss, std::optional<Previous> previous,
                                                       session::Login login, const StepContext& context) {
  std::optional<vey_protocol::GoodbyeReason> goodbye;
  // A loss holds one alternative, so at most one of these two tests sets `goodbye`; with any other
  // loss it stays empty and nothing is said.
  if (std::holds_alternative<session::lost::Undecodable>(loss)) goodbye = vey_protocol::GoodbyeReason::ProtocolViolation;
  if (std::holds_alternative<session::lost::ChannelFull>(loss)) goodbye = vey_protocol::GoodbyeReason::Relaunch;
  if (goodbye) {
    VEY_TRY(context.parts.transport.goodbye(*goodbye), vey_common::error::into<inner_app::failure::Poisoned>);
  }
  return decided(std::move(loss), std::move(previous), std::move(login), context);
}

}  // namespace vey_client::play
