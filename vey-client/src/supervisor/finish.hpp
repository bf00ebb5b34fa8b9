#pragma once
// The run's last steps after the end was decided and torn down:
//
//   Finishing done = finish(std::move(finished), launch);
//   std::_Exit(done.exit_code);            // the kept app is never dropped
//
// In order: on a relaunch the successor process first (when it cannot start, an error event and
// then the error-exit notice); the end's one failure report; the refusal's report (the notices
// Unsupported, OutOfMemory, and NoGraphics with an adapter); the exit code, decided once (0 only
// for a clean quit with nothing stuck); the run log's close; the notice, if any. Main thread only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "vey-client/src/command_line/launch.hpp"
#include "vey-client/src/decide/decide.hpp"
#include "vey-client/src/inner_app/inner_app.hpp"
#include "vey-client/src/notice/player_notice.hpp"
#include "vey-client/src/relaunch/relaunch.hpp"
#include "vey-common/src/isolation/record.hpp"
#include "vey-common/src/run/run.hpp"

namespace vey_client::supervisor {

inline constexpr std::string_view kSuccessorStarted = "the successor started";
inline constexpr std::string_view kSuccessorNotStarted = "the successor could not start";

// What the tear-down leaves for finishing the run.
struct Finished {
  std::unique_ptr<inner_app::InnerApp> app;  // kept only on a clean quit whose app tree ended in time
  vey_common::run::Run run;
  std::optional<vey_common::isolation::record::Stuck> stuck;  // found during the whole end
  decide::Decision decision;
  std::chrono::steady_clock::time_point deadline;  // the one the supervision's end was given
  bool quiet = false;                               // the window was not in the foreground
};

// Shows a notice: on standard error, then in an alert on the main thread. Tests keep it to stderr.
using ShowNotice = std::function<void(const notice::PlayerNotice& notice, bool quiet)>;
[[nodiscard]] ShowNotice system_show_notice();

// Starts the successor process (`relaunch::relaunch`). Tests that end in a failure keep it from
// starting their own program again.
using StartSuccessor = std::function<std::expected<std::uint32_t, os::linux::RelaunchError>(
    const command_line::Launch& launch, std::uint32_t attempt, bool foreground, bool after_device_lost)>;
[[nodiscard]] StartSuccessor system_start_successor();

struct Finishing {
  std::unique_ptr<inner_app::InnerApp> app;  // to drop after everything else, or never
  bool failed = false;
  std::uint8_t exit_code = 0;  // the run's decided code
};

[[nodiscard]] Finishing finish(Finished finished, const command_line::Launch& launch,
                               const ShowNotice& show = system_show_notice(),
                               const StartSuccessor& start_successor = system_start_successor());

}  // namespace vey_client::supervisor
