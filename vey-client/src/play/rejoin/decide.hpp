#pragma once
// The loss policy itself: after each loss, rejoin after a randomised backoff, stop with a reason the
// main menu shows, tell the player that the spoke runs another build, or end the run. A flaky
// network never ends the game (it always rejoins), and a client that keeps breaking its own
// sessions never loops for ever (a third loss of ours within 300 s stops).
//
//   Decision d = decide(std::move(loss), parts.losses, now);
//
// Losses of ours are those the client itself caused: a datagram that did not seal or decode, its
// own backlog or full channel, a join task that ended unanswered, the spoke saying the client broke
// the protocol or left. The network's losses (silence, an unreachable or unresolved spoke, socket
// failures, most goodbyes) always rejoin.
#include "vey-client/src/play/rejoin/decision.hpp"
#include "vey-client/src/play/rejoin/losses.hpp"
#include "vey-client/src/play/session/lost.hpp"

namespace vey_client::play::rejoin {

// Prunes the memory to the last 300 s, records the loss's link loss, and decides; it updates
// `losses` (the lists, the backoffs' attempts, `link_lost`).
[[nodiscard]] Decision decide(session::Lost loss, RecentLosses& losses, Instant now);

// The part of the policy for a goodbye of the spoke.
[[nodiscard]] Decision goodbye(vey_protocol::GoodbyeReason reason, RecentLosses& losses, Instant now);

}  // namespace vey_client::play::rejoin
