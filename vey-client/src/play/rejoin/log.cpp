/*
 * Writes the log events of the rejoin policy, choosing message and fields by the alternative that
 * the loss or the stop reason holds. `log_loss` passes an ended link on to `log_link_ended`, so
 * either way one warning comes out, and `log_stop` goes through `report_loss` first when its
 * reason carries a report. Nothing here changes the losses or decides anything.
 */
#include "vey-client/src/play/rejoin/log.hpp"

#include <chrono>
#include <type_traits>

#include "vey-client/src/play/session/age.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/panic_hook/reports.hpp"

VEY_LOG_TARGET("vey_client::play::rejoin");

namespace vey_client::play::rejoin {

namespace {

using vey_common::error::json;
namespace link_ended = vey_transport::client::link_ended;

// The last branch takes whatever the tests above it leave, which is the backlog; a new alternative
// needs its own branch before it.
void log_link_ended(const vey_transport::client::LinkEnded& ended, Instant now) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, link_ended::Goodbye>) {
          VEY_WARN(kGoodbyeLogged, "goodbye"_f = vey_protocol::name(e.reason));
        } else if constexpr (std::is_same_v<E, link_ended::Silent>) {
          // Counts from the link's last receipt to the caller's `now`. The cast drops the
          // fraction: 2,999.6 ms is logged as 2999.
          const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(session::age(e.last_receipt, now));
          VEY_WARN(kSilentLogged, "silent_ms"_f = static_cast<std::uint64_t>(silent.count()));
        } else if constexpr (std::is_same_v<E, link_ended::Socket>) {
          VEY_WARN(kSocketLogged, "io"_f = json(e.io));
        } else if constexpr (std::is_same_v<E, link_ended::Sealing>) {
          VEY_WARN(kSealingLogged, "error"_f = json(e.error));
        } else {
          VEY_WARN(kBacklogLogged);
        }
      },
      ended);
}

}  // namespace

void log_loss(const session::Lost& loss, Instant now) {
  std::visit(
      [&](const auto& l) {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, session::lost::Unresolved>) {
          VEY_WARN(kUnresolvedLogged, "spoke"_f = l.spoke, "source"_f = json(l.source));
        } else if constexpr (std::is_same_v<L, session::lost::JoinFailed>) {
          VEY_WARN(kJoinFailedLogged, "error"_f = json(l.error));
        } else if constexpr (std::is_same_v<L, session::lost::Refused>) {
          VEY_WARN(kRefusedLogged, "refusal"_f = vey_protocol::name(l.refusal));
        } else if constexpr (std::is_same_v<L, session::lost::LinkEnded>) {
          log_link_ended(l.ended, now);
        } else if constexpr (std::is_same_v<L, session::lost::Undecodable>) {
          VEY_WARN(kUndecodableLogged, "error"_f = json(l.error), "head"_f = json(l.head));
        } else if constexpr (std::is_same_v<L, session::lost::ChannelFull>) {
          VEY_WARN(kChannelFullLogged);
        } else if constexpr (std::is_same_v<L, session::lost::NoAnswer>) {
          VEY_WARN(kNoAnswerLogged);
        } else {
          // The branch for all that is left, here the panic; it reads `l.panicked`, so an
          // alternative without that field would not compile here.
          VEY_WARN(kPanickedLogged, "panicked"_f = json(l.panicked));
        }
      },
      loss);
}

void log_stop(const StopReason& reason) {
  // A loss of ours may have had no report, as with a full channel; then only the warning below is
  // written.
  if (const auto* ours = std::get_if<stop_reason::OursTooOften>(&reason); ours != nullptr && ours->report) {
    report_loss(*ours->report);
  }
  // Only this reason holds a goodbye, so only its event gets the extra field.
  if (const auto* twice = std::get_if<stop_reason::GoodbyeTwice>(&reason)) {
    VEY_WARN(kStopped, "reason"_f = reason_text(reason), "goodbye"_f = vey_protocol::name(twice->goodbye));
  } else {
    VEY_WARN(kStopped, "reason"_f = reason_text(reason));
  }
}

// The error event comes first and is written on each call, whatever `report_survived` does with
// the report.
void report_loss(const LossReport& report) {
  VEY_ERROR(kBugOfOurs, "report"_f = json(report));
  vey_common::panic_hook::report_survived(report);
}

}  // namespace vey_client::play::rejoin
