/*
 * Turns a loss into the play state that follows it. Both functions take the previous match and the
 * login by value and move them into the new state, so the caller must not use its own afterwards.
 */
#include "vey-client/src/play/rejoin/policy.hpp"

#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"

VEY_LOG_TARGET("vey_client::play::rejoin");

namespace vey_client::play::rejoin {

std::expected<PlayState, InnerAppFailure> decided(Lost loss, std::optional<Previous> previous, session::Login login,
                                                  PlayParts&, const vey_common::isolation::tree::SpawnTreeNode&,
                                                  Instant) {
  // The loss goes into the log in full because the state returned below doesn't hold it.
  VEY_WARN(kStandInStops, "lost"_f = vey_common::error::json(loss));
  return state::Stopped{std::move(previous), std::move(login), stop_reason::OursTooOften{}};
}

std::expected<PlayState, InnerAppFailure> session_lost(Lost loss, std::optional<Previous> previous,
                                                       session::Login login, PlayParts& parts,
                                                       const vey_common::isolation::tree::SpawnTreeNode& node,
                                                       Instant now) {
  // A lost session takes the same path as a failed join.
  return decided(std::move(loss), std::move(previous), std::move(login), parts, node, now);
}

}  // namespace vey_client::play::rejoin
