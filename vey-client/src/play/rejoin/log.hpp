#pragma once
// The loss policy's events and its failure report. Every loss is one warn event; a stop is one
// warn event (after the report it carries); a loss of ours logs an error event every time and files
// a survived failure report only the first time its kind is seen in the run.
//
//   log_loss(loss, now);    // "the join failed" {error}, "the spoke went silent, …" {silent_ms}, …
//   log_stop(reason);       // "the client stopped rejoining" {reason[, goodbye]}
//   report_loss(report);    // "a bug of ours lost the session" {report}, and the report file
#include <string_view>

#include "vey-client/src/play/rejoin/losses.hpp"
#include "vey-client/src/play/session/lost.hpp"
#include "vey-client/src/play/rejoin/report.hpp"
#include "vey-client/src/play/rejoin/stop.hpp"

namespace vey_client::play::rejoin {

inline constexpr std::string_view kUnresolvedLogged = "the spoke's address didn't resolve";
inline constexpr std::string_view kJoinFailedLogged = "the join failed";
inline constexpr std::string_view kRefusedLogged = "the spoke refused the join";
inline constexpr std::string_view kGoodbyeLogged = "the spoke ended the session with a goodbye";
inline constexpr std::string_view kSilentLogged = "the spoke went silent, and the session ended";
inline constexpr std::string_view kSocketLogged = "the link's socket failed, and the session ended";
inline constexpr std::string_view kSealingLogged = "a client datagram didn't seal, and the session ended";
inline constexpr std::string_view kBacklogLogged =
    "vey-transport's events waited past its backlog, and the session ended";
inline constexpr std::string_view kUndecodableLogged = "a datagram decrypted and didn't decode, and the session ended";
inline constexpr std::string_view kChannelFullLogged =
    "the session thread's channel to the main thread filled, and the session ended";
inline constexpr std::string_view kNoAnswerLogged = "the join task ended with no answer";
inline constexpr std::string_view kPanickedLogged = "the session thread or the join task panicked";

inline constexpr std::string_view kRejoins = "the session or its join was lost, and the client rejoins";
inline constexpr std::string_view kStopped = "the client stopped rejoining";
inline constexpr std::string_view kBugOfOurs = "a bug of ours lost the session";
inline constexpr std::string_view kOtherBuild = "the server runs another build, so the client stopped";

// One warn event for the loss; `silent_ms` of a silent link is measured at `now`.
void log_loss(const session::Lost& loss, Instant now);
// The stop's warn event, after the report that an `OursTooOften` carries.
void log_stop(const StopReason& reason);
// The error event, then the survived failure report once per run and kind.
void report_loss(const LossReport& report);

}  // namespace vey_client::play::rejoin
