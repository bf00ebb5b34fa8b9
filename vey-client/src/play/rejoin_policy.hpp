#pragma once
// The loss and rejoin policy as the play root calls it: after a join attempt or a session was lost,
// it logs the loss, decides (decide.hpp) and carries the decision out, giving the root's next state
// (a new join task that waits its delay, or stopped) or the run's failure.
//
//   become(VEY_TRY(vey_client::play::decided(std::move(loss), std::move(previous), std::move(login), context)));
//   become(VEY_TRY(vey_client::play::session_lost(std::move(loss), …)));   // a running session's loss
//
// Carrying out: a rejoin reports the loss's report first, counts a retry on the connecting screen
// when the spoke looked unreachable, and starts the join task under `node`; a stop logs its reason
// and leaves its note on the main menu; another build on the spoke leaves the `OtherBuild` note
// and stops without a reason, and the run goes on. The step's GPU is not used. Main thread only.
#include <expected>
#include <optional>

#include "vey-client/src/play/play.hpp"
#include "vey-client/src/play/rejoin/decide.hpp"
#include "vey-client/src/play/session/lost.hpp"

namespace vey_client::play {

// A join attempt was lost (or a session, once its goodbye is said).
[[nodiscard]] std::expected<PlayState, InnerAppFailure> decided(session::Lost loss, std::optional<Previous> previous,
                                                                session::Login login, const StepContext& context);
// A running session was lost. A datagram that did not decode says goodbye `ProtocolViolation`, a
// full session channel `Relaunch`, before anything is decided; a poisoned link lock is the run's
// failure and leaves the loss undecided. The goodbye closes only the link: the transport's receive
// task goes on for the rejoin.
[[nodiscard]] std::expected<PlayState, InnerAppFailure> session_lost(session::Lost loss,
                                                                     std::optional<Previous> previous,
                                                                     session::Login login, const StepContext& context);

}  // namespace vey_client::play
