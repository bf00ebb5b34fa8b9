#pragma once
// The loss and rejoin policy as the play root calls it: after a join attempt or a session was lost,
// it gives the root's next state (a new join after a delay, or stopped) or the run's failure.
//
//   play.state = VEY_TRY(rejoin::decided(std::move(loss), std::move(previous), std::move(login), parts, node, now));
//
// FIXME: every loss stops for now (`OursTooOften`, with the previous match and the login kept), and
// no goodbye is said; the policy's decisions, backoffs, notes, logs and reports come with its own
// work, which replaces these two behind the same calls.
#include <expected>
#include <optional>
#include <string_view>

#include "vey-client/src/play/play.hpp"
#include "vey-client/src/play/rejoin/lost.hpp"

namespace vey_client::play::rejoin {

// FIXME: the stand-in's own event (field `lost`), until the policy logs its losses.
inline constexpr std::string_view kStandInStops = "a loss stops the play until the loss policy decides";

// A join attempt was lost.
[[nodiscard]] std::expected<PlayState, InnerAppFailure> decided(Lost loss, std::optional<Previous> previous,
                                                                session::Login login, PlayParts& parts,
                                                                const vey_common::isolation::tree::SpawnTreeNode& node,
                                                                Instant now);
// A running session was lost.
[[nodiscard]] std::expected<PlayState, InnerAppFailure> session_lost(
    Lost loss, std::optional<Previous> previous, session::Login login, PlayParts& parts,
    const vey_common::isolation::tree::SpawnTreeNode& node, Instant now);

}  // namespace vey_client::play::rejoin
