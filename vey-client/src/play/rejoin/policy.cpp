#include "vey-client/src/play/rejoin/policy.hpp"

namespace vey_client::play::rejoin {

std::expected<PlayState, InnerAppFailure> decided(Lost, std::optional<Previous> previous, session::Login login,
                                                  PlayParts&, const vey_common::isolation::tree::SpawnTreeNode&,
                                                  Instant) {
  return state::Stopped{std::move(previous), std::move(login), stop_reason::OursTooOften{}};
}

std::expected<PlayState, InnerAppFailure> session_lost(Lost loss, std::optional<Previous> previous,
                                                       session::Login login, PlayParts& parts,
                                                       const vey_common::isolation::tree::SpawnTreeNode& node,
                                                       Instant now) {
  return decided(std::move(loss), std::move(previous), std::move(login), parts, node, now);
}

}  // namespace vey_client::play::rejoin
