#include "vey-client/src/supervisor/finish.hpp"

#include "vey-client/src/notice/show_notice.hpp"
#include "vey-client/src/relaunch/relaunch.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"

namespace vey_client::supervisor {

VEY_LOG_TARGET("vey_client::supervisor");

namespace {

namespace player_notice = notice::player_notice;

// The refusals that deserve a report: the player can do little about them, and we want to know.
bool refusal_reported(const notice::PlayerNotice& notice) {
  if (std::holds_alternative<player_notice::Unsupported>(notice)) return true;
  if (std::holds_alternative<player_notice::OutOfMemory>(notice)) return true;
  const auto* none = std::get_if<player_notice::NoGraphics>(&notice);
  return none != nullptr && none->adapter.has_value();
}

}  // namespace

ShowNotice system_show_notice() {
  return [](const notice::PlayerNotice& notice, bool quiet) { notice::show_notice(notice, quiet); };
}

StartSuccessor system_start_successor() { return relaunch::relaunch; }

Finishing finish(Finished finished, const command_line::Launch& launch, const ShowNotice& show,
                 const StartSuccessor& start_successor) {
  auto& run = finished.run;
  const bool clean = std::holds_alternative<decide::decision::CleanQuit>(finished.decision);
  const bool failed = finished.stuck.has_value() || !clean;
  std::optional<notice::PlayerNotice> shown;
  if (clean) {
    run.report_end(nullptr, std::move(finished.stuck), finished.deadline);
  } else if (auto* successor = std::get_if<decide::Relaunch>(&finished.decision)) {
    // One failure, one report: the successor starts before the report is written (it waits for
    // this process's locks, so it reads the reports folder only once this process has left), and
    // a start that fails is logged just before the report, whose log tail then carries it. A panic
    // was filed where it was caught; the end completes that report rather than filing it again.
    auto started = start_successor(launch, successor->attempt, successor->foreground, successor->after_device_lost);
    if (started) {
      VEY_INFO(kSuccessorStarted, "pid"_f = *started, "attempt"_f = successor->attempt);
    } else {
      VEY_ERROR(kSuccessorNotStarted, "error"_f = vey_common::error::json(started.error()));
      shown = player_notice::ErrorExit{};
    }
    run.report_end(&successor->error, std::move(finished.stuck), finished.deadline);
  } else {
    auto& exit = std::get<decide::ErrorExit>(finished.decision);
    run.report_end(exit.error ? &*exit.error : nullptr, std::move(finished.stuck), finished.deadline);
    if (!exit.error && refusal_reported(exit.notice)) run.report_refused(vey_common::error::json(exit.notice));
    shown = std::move(exit.notice);
  }
  run.decide_exit(failed ? 1 : 0);
  const std::uint8_t code = run.exit_code().value_or(failed ? 1 : 0);
  std::move(run).close();
  if (shown) show(*shown, finished.quiet);
  return Finishing{std::move(finished.app), failed, code};
}

}  // namespace vey_client::supervisor
