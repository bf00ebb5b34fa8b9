// The supervisor in this process with a scripted app in its window: every way a run ends reaches
// one ordered end with its exit code, notice, report and log.
#include "vey-client/src/supervisor/supervisor.hpp"
#include "vey-common/tests/helpers/case_name.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "vey-client/tests/shell/shell_fixture.hpp"
#include "vey-common/src/error/json_text.hpp"

namespace vey_client::shell_test {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr std::string_view kErrorExitText =
    "Something unexpected happened, and the game had to close. A report goes out the next time you start the game.";

// The run's end in the order the log shows it, for a run that never joined: with no session
// open, no goodbye goes out and none is logged (goodbye_test.cpp has the runs with a session).
const std::vector<std::string> kTearDown = {"the run's end stops the watchers",
                                            "the run's end hides the window and stops the app",
                                            "the run's end stops the transport", "the run's end ends the supervision"};

std::vector<std::string> tear_down_seen(const std::vector<std::string>& messages) {
  std::vector<std::string> seen;
  for (const auto& m : messages) {
    if (m.starts_with("the run's end ")) seen.push_back(m);
  }
  return seen;
}

std::string dumped(const std::vector<Json>& values) {
  std::string all;
  for (const auto& v : values) all += v.dump();
  return all;
}

TEST_F(Shell, AWindowCloseIsACleanQuitTornDownInOrder) {
  ScriptedApp::Script script;
  script.on_redraw = [](ScriptedApp&) -> Handled {
    push_quit();
    return Step::Continue;
  };
  EXPECT_EQ(run_supervised(scripted(script)), 0);
  EXPECT_THAT(notices_, IsEmpty());
  EXPECT_EQ(tear_down_seen(messages()), kTearDown);
  EXPECT_FALSE(event("the run's end says goodbye")) << "no session: no goodbye";
  EXPECT_THAT(reports(), IsEmpty());
}

TEST_F(Shell, APanicInAHandlerRelaunchesAfterItsReport) {
  ScriptedApp::Script script;
  script.on_redraw = [](ScriptedApp&) -> Handled { vey_common::isolation::panic("the scripted redraw panics"); };
  EXPECT_EQ(run_supervised(scripted(script)), 1);
  EXPECT_THAT(notices_, IsEmpty());
  EXPECT_EQ(tear_down_seen(messages()), kTearDown);
  EXPECT_FALSE(event("the run's end says goodbye")) << "no session: no goodbye";
  // A first start counts as in the foreground until its window had the focus.
  EXPECT_THAT(successors_, ElementsAre(std::vector<std::string>{"--data-dir", data_.native(), "--attempt", "2",
                                                                "--foreground"}));
  auto started = event("the successor started");
  ASSERT_TRUE(started);
  EXPECT_EQ((*started)["pid"], 4194304);
  EXPECT_EQ((*started)["attempt"], 2);
  // One panic, one report: the one its boundary filed, completed by the end with the log tail.
  const auto all = reports();
  ASSERT_EQ(all.size(), 1u) << dumped(all);
  ASSERT_TRUE(all[0]["cause"].contains("Caught")) << dumped(all);
  const Json& panicked = all[0]["cause"]["Caught"]["error"];
  EXPECT_THAT(panicked.dump(), HasSubstr("the scripted redraw panics"));
  EXPECT_THAT(panicked.dump(), HasSubstr("supervisor_test.cpp")) << "the panic's location";
  EXPECT_THAT(panicked.dump(), HasSubstr("backtrace"));
  EXPECT_THAT(all[0]["log_tail"].dump(), HasSubstr("a bug of ours ends the run"));
  EXPECT_THAT(all[0]["log_tail"].dump(), HasSubstr("the successor started"));
}

// A successor that cannot start is one more event of the run, not one more report: the run's
// failure has its one end report, whose log tail tells of the refused start, and the player sees
// the error exit.
TEST_F(Shell, ASuccessorThatCannotStartIsLoggedInTheRunsOneReportAndEndsInTheErrorExit) {
  successor_refused_ = os::linux::RelaunchError{os::linux::RelaunchStep::Spawn, vey_common::error::IoFailure::os(ENOENT)};
  ScriptedApp::Script script;
  script.on_redraw = [](ScriptedApp&) -> Handled { vey_common::isolation::panic("the scripted redraw panics"); };
  EXPECT_EQ(run_supervised(scripted(script)), 1);
  EXPECT_THAT(notices_, ElementsAre(kErrorExitText));
  EXPECT_EQ(successors_.size(), 1u);
  EXPECT_FALSE(event("the successor started"));
  // The panic's report from where it was caught is the run's one report: the end completes it
  // with the log tail instead of filing the panic again.
  const auto all = reports();
  ASSERT_EQ(all.size(), 1u) << dumped(all);
  ASSERT_TRUE(all[0]["cause"].contains("Caught")) << dumped(all);
  EXPECT_THAT(all[0]["cause"].dump(), HasSubstr("the scripted redraw panics"));
  EXPECT_THAT(all[0]["log_tail"].dump(), HasSubstr("the successor could not start"));
  EXPECT_THAT(all[0]["log_tail"].dump(), HasSubstr("a bug of ours ends the run"));
  const auto refused = event("the successor could not start");
  ASSERT_TRUE(refused);
  // A field carries the error's JSON form as its text.
  const Json error = Json::parse((*refused)["error"].get<std::string>());
  EXPECT_EQ(error["step"], "Spawn");
  EXPECT_EQ(error["source"]["os_code"], ENOENT);
}

TEST_F(Shell, APanicInTheLastAttemptIsAnErrorExit) {
  launch_ = launch(3);
  ScriptedApp::Script script;
  script.on_redraw = [](ScriptedApp&) -> Handled { vey_common::isolation::panic("the scripted redraw panics"); };
  EXPECT_EQ(run_supervised(scripted(script)), 1);
  EXPECT_THAT(notices_, ElementsAre(kErrorExitText));
  EXPECT_THAT(successors_, IsEmpty());
  EXPECT_FALSE(event("the run's end says goodbye")) << "no session: no goodbye";
  EXPECT_THAT(dumped(reports()), HasSubstr("the scripted redraw panics"));
}

TEST_F(Shell, APanicWhileBuildingTheAppEndsWithoutTheApp) {
  launch_ = launch(3);  // the last attempt: the error exit, not a successor
  ScriptedApp::Script script;
  script.on_build = [](const inner_app::BuildContext&) -> std::expected<void, InnerAppFailure> {
    vey_common::isolation::panic("the scripted build panics");
  };
  EXPECT_EQ(run_supervised(scripted(script)), 1);
  EXPECT_THAT(notices_, ElementsAre(kErrorExitText));
  // No app: the window is not hidden, nor an app tree stopped.
  EXPECT_THAT(tear_down_seen(messages()),
              ElementsAre(kTearDown[0], kTearDown[2], kTearDown[3]));
  EXPECT_THAT(dumped(reports()), HasSubstr("the scripted build panics"));
}

// An app failure at a redraw, and what the player and the reports folder get.
struct FailureCase {
  const char* name;
  std::function<InnerAppFailure()> failure;
  std::string notice;
  const char* report_has;  // nullptr: no report at all
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

vey_render::gpu::AdapterSummary adapter() { return {"Scripted GPU", "Vulkan", "scripted", "1.0"}; }

class AppFailure : public Shell, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AppFailure, EndsTheRunWithItsNoticeAndReport) {
  const FailureCase& c = GetParam();
  launch_ = launch(3);  // the last attempt: a failure that could relaunch ends the run here
  ScriptedApp::Script script;
  script.on_redraw = [&](ScriptedApp&) -> Handled { return std::unexpected(c.failure()); };
  EXPECT_EQ(run_supervised(scripted(script)), 1);
  EXPECT_THAT(notices_, ElementsAre(c.notice));
  const auto found = reports();
  if (c.report_has == nullptr) {
    EXPECT_THAT(found, IsEmpty()) << dumped(found);
  } else {
    ASSERT_EQ(found.size(), 1u) << dumped(found);
    EXPECT_THAT(found[0].dump(), HasSubstr(c.report_has));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, AppFailure,
    ::testing::Values(
        FailureCase{"DeviceLost",
                    [] { return inner_app::failure::Gpu{vey_render::gpu::DeviceLost{{}, "gone"}}; },
                    std::string(kErrorExitText), "vey_render::gpu::GpuFailure"},
        FailureCase{"Poisoned", [] { return inner_app::failure::Poisoned{{"open link"}}; }, std::string(kErrorExitText),
                    "vey_common::isolation::Poisoned"},
        FailureCase{"NoGraphicsWithoutAdapter",
                    [] { return inner_app::failure::Exit{{notice::player_notice::NoGraphics{}, std::nullopt}}; },
                    "The game found no display or graphics device it can draw with.", nullptr},
        FailureCase{"NoGraphicsWithAdapter",
                    [] { return inner_app::failure::Exit{{notice::player_notice::NoGraphics{adapter()}, std::nullopt}}; },
                    "The game can't draw with Scripted GPU, Vulkan, scripted, 1.0. Updating the graphics driver may help.",
                    R"("Refused")"},
        FailureCase{"OutOfMemoryRefusal",
                    [] { return inner_app::failure::Exit{{notice::player_notice::OutOfMemory{adapter()}, std::nullopt}}; },
                    "The game can't draw with Scripted GPU, Vulkan, scripted, 1.0: its memory is too small, even at the "
                    "lowest settings.",
                    R"("OutOfMemory")"}),
    vey_test::ByName{});

TEST_F(Shell, AQuitWithAStuckThreadStaysAQuitAndStillFails) {
  ScriptedApp::Script script;
  script.on_redraw = [](ScriptedApp& app) -> Handled {
    app.start_stuck_thread();
    push_quit();
    return Step::Continue;
  };
  EXPECT_EQ(run_supervised(scripted(script)), 1);
  // Still a quit: no notice and no successor (goodbye_test.cpp hears its goodbye on a session).
  EXPECT_THAT(notices_, IsEmpty());
  EXPECT_THAT(successors_, IsEmpty());
  EXPECT_FALSE(event("the run's end says goodbye")) << "no session: no goodbye";
  EXPECT_THAT(dumped(reports()), HasSubstr("inner-app/stubborn"));
}

TEST_F(Shell, AStuckPathBeforeTheResumeEndsAsStuckWithoutAWindow) {
  launch_ = launch(3);  // the last attempt: the error exit, not a successor
  std::atomic<bool> built{false};
  ScriptedApp::Script script;
  script.on_build = [&](const inner_app::BuildContext&) -> std::expected<void, InnerAppFailure> {
    built = true;
    return {};
  };
  std::optional<vey_common::isolation::tree::SpawnTree<vey_common::isolation::Handle<void, vey_common::isolation::Panicked>>>
      stubborn;
  const auto code = run_supervised(scripted(script), supervisor::production_bind(), [&](supervisor::Parts& parts) {
    auto tree = decltype(stubborn)::value_type::make(
        parts.supervision.stuck().recorded(), "scripted",
        [](SpawnTreeNode root)
            -> std::expected<vey_common::isolation::Handle<void, vey_common::isolation::Panicked>, vey_common::isolation::SpawnError> {
          return root.spawn_thread("stubborn", [](vey_common::isolation::tree::ThreadSpawnTreeNode&) {
            for (;;) pause();
          });
        });
    ASSERT_TRUE(tree);
    stubborn.emplace(std::move(*tree));
    stubborn->root().stop(1ms);
    // The sweeper's notice reaches the loop's queue as the watcher's event: by then the stuck
    // record holds the path, before the loop ever resumes.
    SDL_Event peeked;
    while (SDL_PeepEvents(&peeked, 1, SDL_PEEKEVENT, SDL_USEREVENT, SDL_LASTEVENT) < 1) std::this_thread::yield();
  });
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(built);
  EXPECT_THAT(notices_, ElementsAre(kErrorExitText));
  EXPECT_THAT(dumped(reports()), HasSubstr("scripted/stubborn"));
  // The stuck tree is left alive, as a stuck tree's value is.
  static_cast<void>(new auto(std::move(stubborn)));
}

TEST_F(Shell, AnEmptyStuckNoticeIsTheStuckNoticeEndingUnasked) {
  ScriptedApp::Script script;
  const auto code = run_supervised(scripted(script), supervisor::production_bind(),
                                   [](supervisor::Parts& parts) { parts.supervision.notice()->notify_one(); });
  EXPECT_EQ(code, 1);
  EXPECT_THAT(notices_, ElementsAre(kErrorExitText));
  EXPECT_THAT(dumped(reports()), HasSubstr(R"("body":"watchers/stuck-notice")"));
}

// A bind whose "receive" is a scripted task: the real transport, and the end of `body` as the
// end that "receive-end" reports.
supervisor::Bind scripted_receive(std::function<void()> body) {
  return [body = std::move(body)](const SpawnTreeNode& node)
             -> std::expected<std::pair<vey_transport::client::ClientTransport, supervisor::TaskHandle>,
                              vey_transport::client::ClientBindError> {
    auto real = vey_transport::client::ClientTransport::bind(node);
    if (!real) return std::unexpected(std::move(real.error()));
    auto scripted = node.spawn_task("scripted-receive", [body](SpawnTreeNode) -> asio::awaitable<void> {
      body();
      co_return;
    });
    if (!scripted) return std::unexpected(vey_transport::client::bind_error::Spawn{std::move(scripted.error())});
    // The real receive keeps running under the tree, as it does in the program.
    static_cast<void>(new auto(std::move(real->second)));
    return std::pair{std::move(real->first), std::move(*scripted)};
  };
}

TEST_F(Shell, TheReceiveTaskPanickingEndsAsPanicked) {
  launch_ = launch(3);  // the last attempt: the error exit, not a successor
  ScriptedApp::Script script;
  EXPECT_EQ(run_supervised(scripted(script), scripted_receive([] { vey_common::isolation::panic("receive panics"); })), 1);
  EXPECT_THAT(notices_, ElementsAre(kErrorExitText));
  const auto all = dumped(reports());
  EXPECT_THAT(all, HasSubstr("receive panics"));
  EXPECT_THAT(all, HasSubstr("vey_common::isolation::Panicked"));
}

TEST_F(Shell, TheReceiveTaskEndingOtherwiseIsTransportReceiveEndedUnasked) {
  ScriptedApp::Script script;
  EXPECT_EQ(run_supervised(scripted(script), scripted_receive([] {})), 1);
  EXPECT_THAT(notices_, ElementsAre(kErrorExitText));
  EXPECT_THAT(dumped(reports()), HasSubstr(R"("body":"transport/receive")"));
}

TEST_F(Shell, ARefusedBindEndsTheBuildAfterTheWatchersEnded) {
  supervisor::Bind refused = [](const SpawnTreeNode&)
      -> std::expected<std::pair<vey_transport::client::ClientTransport, supervisor::TaskHandle>,
                       vey_transport::client::ClientBindError> {
    return std::unexpected(vey_transport::client::bind_error::Socket{{}, vey_common::error::IoFailure::os(EADDRINUSE)});
  };
  auto parts = supervisor::Parts::build(loop_->proxy(), refused);
  ASSERT_FALSE(parts);
  EXPECT_FALSE(parts.error().stuck);
  EXPECT_GT(parts.error().deadline, std::chrono::steady_clock::now());
  ASSERT_TRUE(parts.error().error.error);
  EXPECT_EQ(parts.error().error.error->type_name(), "vey_transport::client::ClientBindError");
  EXPECT_EQ(notice::text(parts.error().error.notice), kErrorExitText);
  // "watchers" ended: its signal registration was released, so the signals act as before.
  struct sigaction term {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &term), 0);
  EXPECT_EQ(term.sa_handler, SIG_DFL);
}

struct SignalCase {
  int number;
  const char* name;
};
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class SignalQuit : public Shell, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalQuit, IsTheLoggedQuit) {
  const auto [number, name] = GetParam();
  ScriptedApp::Script script;
  script.on_redraw = [number](ScriptedApp&) -> Handled {
    ::kill(::getpid(), number);
    return Step::Continue;
  };
  EXPECT_EQ(run_supervised(scripted(script)), 0);
  EXPECT_THAT(notices_, IsEmpty());
  auto logged = event("a signal ends the run as the player's quit");
  ASSERT_TRUE(logged);
  EXPECT_EQ((*logged)["signal"], name);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalQuit,
                         ::testing::Values(SignalCase{SIGINT, "Interrupt"}, SignalCase{SIGTERM, "Terminate"}),
                         vey_test::ByName{});

// The main thread waits inside a stand-in driver call that returns only once the run was left, as
// a present waits behind a queue thread that compiles: the stop's deadline still ends the run,
// with a clean quit's code and the log closed clean, before the main thread's end began.
TEST_F(Shell, AStopWhileTheMainThreadWaitsInTheDriverEndsTheRunByItsDeadline) {
  std::optional<std::uint8_t> first;
  std::vector<Json> at_leave;
  ScriptedApp::Script script;
  script.on_redraw = [&](ScriptedApp&) -> Handled {
    if (first) return Step::Continue;
    ::kill(::getpid(), SIGTERM);
    first = await_first_leave();
    at_leave = log_lines();
    return Step::Continue;
  };
  run_supervised(scripted(script));
  ASSERT_EQ(first, std::optional<std::uint8_t>(0));
  ASSERT_FALSE(at_leave.empty());
  EXPECT_EQ(at_leave.back(), Json::parse(R"({"event":"clean-exit"})"));
  std::vector<std::string> said;
  for (const auto& line : at_leave) {
    if (line.contains("fields")) said.push_back(line["fields"].value("message", ""));
  }
  EXPECT_THAT(said, Contains(std::string(supervisor::kStopDeadlinePassed)));
  EXPECT_THAT(tear_down_seen(said), IsEmpty());
  EXPECT_THAT(notices_, IsEmpty());
}

// The focus a window had, and the quiet flag of the end's notice (quiet: not in the foreground).
struct FocusCase {
  const char* name;
  std::uint32_t attempt;
  bool foreground;
  std::vector<std::uint8_t> focus;  // SDL window events, in order
  bool quiet;
};

void PrintTo(const FocusCase& c, std::ostream* out) { *out << c.name; }

class Foreground : public Shell, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(Foreground, FollowsTheFocusOnlyOnceTheWindowHadIt) {
  const FocusCase& c = GetParam();
  launch_ = launch(c.attempt, c.foreground);
  ScriptedApp::Script script;
  std::size_t seen = 0;
  script.on_event = [&](ScriptedApp& app, const os::event_loop::WindowEvent& event) -> Handled {
    if (std::holds_alternative<os::event_loop::window_event::RedrawRequested>(event) && seen == 0) {
      for (auto kind : c.focus) push_window_event(*app.window(), kind);
      if (c.focus.empty()) return std::unexpected(inner_app::failure::Exit{{notice::player_notice::MissingInstall{}, {}}});
    }
    if (std::holds_alternative<os::event_loop::window_event::Focused>(event) && ++seen == c.focus.size()) {
      return std::unexpected(inner_app::failure::Exit{{notice::player_notice::MissingInstall{}, {}}});
    }
    return Step::Continue;
  };
  EXPECT_EQ(run_supervised(scripted(script)), 1);
  EXPECT_THAT(quiet_, ElementsAre(c.quiet));
  EXPECT_EQ(supervisor_->foreground(), !c.quiet);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Foreground,
    ::testing::Values(FocusCase{"FirstStartLosesFocusItNeverHad", 1, false, {SDL_WINDOWEVENT_FOCUS_LOST}, false},
                      FocusCase{"FirstStartLosesFocusItHad", 1, false, {SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_FOCUS_LOST}, true},
                      FocusCase{"SuccessorInTheBackground", 2, false, {}, true},
                      FocusCase{"SuccessorInTheBackgroundLosesNothing", 2, false, {SDL_WINDOWEVENT_FOCUS_LOST}, true},
                      FocusCase{"SuccessorGainsFocus", 2, false, {SDL_WINDOWEVENT_FOCUS_GAINED}, false},
                      FocusCase{"SuccessorInTheForeground", 2, true, {}, false}),
    vey_test::ByName{});

TEST_F(Shell, ATimedWakeStepsTheAppWhileASessionIsUnderWay) {
  ScriptedApp::Script script;
  script.session_under_way = true;
  script.on_idle = [](ScriptedApp& app) -> Handled {
    if (app.idles == 3) push_quit();
    return Step::Continue;
  };
  EXPECT_EQ(run_supervised(scripted(script)), 0);
}

TEST_F(Shell, TheLoopReturningWhileTheRunGoesOnIsLoopEnded) {
  auto parts = supervisor::Parts::build(loop_->proxy());
  ASSERT_TRUE(parts);
  supervisor::Supervisor supervisor(std::move(*parts), std::move(*run_), launch_, seams(scripted({})));
  run_.reset();
  auto [finished, launch] = std::move(supervisor).into_finished({});
  ASSERT_TRUE(std::holds_alternative<decide::ErrorExit>(finished.decision));
  const auto* error = decide::decided_error(finished.decision);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->type_name(), "vey_client::supervisor::SupervisorError");
  EXPECT_EQ(vey_common::error::compact(error->error().json()), R"("LoopEnded")");
  EXPECT_EQ(launch.data_dir, data_);
  auto done = supervisor::finish(std::move(finished), launch, seams({}).show_notice);
  EXPECT_EQ(done.exit_code, 1);
  EXPECT_THAT(notices_, ElementsAre(kErrorExitText));
}

}  // namespace
}  // namespace vey_client::shell_test
