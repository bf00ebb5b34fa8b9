#pragma once
// The event loop's application handler: it makes the hidden window "Korvane", builds the window's
// app behind an isolation boundary, hands it wakes, window events and raw mouse motion, sets how
// long the loop may sleep, and turns every way the run ends into one ordered end.
//
//   Supervisor supervisor(std::move(parts), std::move(run), std::move(launch));
//   auto looped = loop.run(supervisor);           // the usual end leaves the process in `exiting`
//   auto [finished, launch] = std::move(supervisor).into_finished(std::move(looped));
//   Finishing done = finish(std::move(finished), launch);
//
// Stages: Starting → (resumed: window and app built) → Running → (any ending) → Ended.
// Every handler takes the stage, acts, asks the loop to exit when the stage became Ended, and puts
// it back. Watcher tasks reach it only as `ClientEvent`s. Main thread only.
//
// [SECTION] stages  [SECTION] seams  [SECTION] handler  [SECTION] the end
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "vey-client/src/command_line/launch.hpp"
#include "vey-client/src/decide/decide.hpp"
#include "vey-client/src/inner_app/inner_app.hpp"
#include "vey-client/src/os/event_loop/event_loop.hpp"
#include "vey-client/src/os/linux/shell.hpp"
#include "vey-client/src/supervisor/client_event.hpp"
#include "vey-client/src/supervisor/finish.hpp"
#include "vey-client/src/supervisor/parts.hpp"
#include "vey-client/src/supervisor/stop_deadline.hpp"
#include "vey-common/src/isolation/payload.hpp"
#include "vey-common/src/isolation/tree.hpp"
#include "vey-common/src/run/run.hpp"

namespace vey_client::supervisor {

inline constexpr std::string_view kInnerAppTree = "inner-app";
inline constexpr std::string_view kWindowNotMade = "the window could not be made";
inline constexpr std::string_view kStopDeadlineNotStarted = "the stop's deadline could not start: a stop waits for the end";
inline constexpr std::string_view kGoodbyePoisoned = "the goodbye found the open link's lock poisoned";
inline constexpr std::string_view kLoopFailedAfterEnd = "the event loop failed after the run ended";
// The tear-down's steps, in their order.
inline constexpr std::string_view kEndStopsWatchers = "the run's end stops the watchers";
inline constexpr std::string_view kEndStopsApp = "the run's end hides the window and stops the app";
inline constexpr std::string_view kEndSaysGoodbye = "the run's end says goodbye";  // only for a goodbye sent
inline constexpr std::string_view kEndStopsTransport = "the run's end stops the transport";
inline constexpr std::string_view kEndEndsSupervision = "the run's end ends the supervision";
inline constexpr vey_common::isolation::StaticText kStageMissing = "the stage is Some outside a handler";
// While a session is under way the game is stepped at least this often, drawn or not.
inline constexpr std::chrono::milliseconds kSessionWake{50};

using AppTree = vey_common::isolation::tree::SpawnTree<std::unique_ptr<inner_app::InnerApp>>;

// [SECTION] stages
namespace stage {
struct Starting {
  Parts parts;
  vey_common::run::Run run;
};
struct Running {
  Parts parts;
  AppTree app;
  vey_common::run::Run run;
  std::shared_ptr<os::event_loop::Window> window;
  os::linux::ProcessActivity activity;
};
struct Ended {
  Finished finished;
};
}  // namespace stage
using Stage = std::variant<stage::Starting, stage::Running, stage::Ended>;

// [SECTION] seams: what the real program does, and tests replace.
struct Seams {
  inner_app::Builder build_app;                    // the window's app
  ShowNotice show_notice;                          // the end's notice
  std::function<void(std::uint8_t code)> leave;    // the process's exit, without tear-down; any thread
  StartSuccessor start_successor = system_start_successor();  // the successor after a failure
};
// The stand-in app, the system's notice, and `std::_Exit` after flushing the standard streams.
[[nodiscard]] Seams program_seams();

// How long the loop may sleep: until `latest_wake` + 50 ms while a session is under way (until
// events when that instant cannot be formed), else until events.
[[nodiscard]] os::event_loop::ControlFlow wake_plan(bool session_under_way, Instant latest_wake);

// [SECTION] handler
class Supervisor final : public os::event_loop::ApplicationHandler<ClientEvent> {
 public:
  // Stage Starting; the run's length counts from now; `foreground` starts as attempt 1 or
  // `--foreground`. Starts the stop's deadline on the parts' clock, which ends the run through
  // `leave` once a stop is `kStopDeadline` old (stop_deadline.hpp).
  Supervisor(Parts parts, vey_common::run::Run run, command_line::Launch launch, Seams seams = program_seams());

  void new_events(os::event_loop::ActiveEventLoop& loop, os::event_loop::StartCause cause) override;
  void resumed(os::event_loop::ActiveEventLoop& loop) override;
  void window_event(os::event_loop::ActiveEventLoop& loop, os::event_loop::WindowId window,
                    const os::event_loop::WindowEvent& event) override;
  void device_event(os::event_loop::ActiveEventLoop& loop, const os::event_loop::DeviceEvent& event) override;
  void user_event(os::event_loop::ActiveEventLoop& loop, ClientEvent event) override;
  void about_to_wait(os::event_loop::ActiveEventLoop& loop) override;
  // Finishes the run and leaves the process with its code; does not return (unless a test's
  // `leave` does).
  void exiting(os::event_loop::ActiveEventLoop& loop) override;

  // [SECTION] the end
  // After the loop returned: the end already made, or one made now with `SupervisorError`.
  [[nodiscard]] std::pair<Finished, command_line::Launch> into_finished(
      std::expected<void, os::event_loop::EventLoopError> looped) &&;

  [[nodiscard]] bool foreground() const noexcept { return foreground_.now(); }
  [[nodiscard]] bool focus_seen() const noexcept { return foreground_.focus_seen(); }
  // For tests: the stage between handlers.
  [[nodiscard]] const Stage& stage() const;

 private:
  Stage take_stage();
  void put_stage(os::event_loop::ActiveEventLoop& loop, Stage stage);

  // Takes the stuck paths found until now and lets them supersede `ending`, then decides.
  [[nodiscard]] Finished end(vey_common::run::Run run, Parts parts, std::optional<AppTree> app, decide::Ending ending);
  [[nodiscard]] Finished decide_and_tear_down(vey_common::run::Run run, Parts parts, std::optional<AppTree> app,
                                              decide::Ending ending, std::optional<decide::Stuck> beside);
  [[nodiscard]] Finished on_source_end(vey_common::run::Run run, Parts parts, std::optional<AppTree> app,
                                       SourceEnd source);
  [[nodiscard]] Stage start(stage::Starting starting, os::event_loop::ActiveEventLoop& loop);
  // The stage after an app handler that ran with `stuck` taken at its start.
  [[nodiscard]] Stage after_handler(stage::Running running, std::optional<decide::Ending> ending,
                                    std::optional<decide::Stuck> stuck);

  std::optional<Stage> stage_;
  command_line::Launch launch_;
  Instant started_;
  decide::Foreground foreground_;
  Seams seams_;
  std::optional<StopDeadline> stop_deadline_;  // last: closed and finished first
};

}  // namespace vey_client::supervisor
