/*
 * Drives one client run from the loop's first callback to an end that is decided, torn down and
 * reported. Most handlers move the stage out of `stage_`, work on the local value and put a stage
 * back, so `stage_` is empty while app code runs. Endings found around an app handler pass through
 * `after_handler`, while those from signals, the transport or a stopping loop pass through `end`.
 * These paths meet in `decide_and_tear_down`, which builds the `Finished` that the Ended stage
 * holds. Storing Ended asks the loop to exit, and `exiting` then takes that `Finished`, finishes
 * the run and leaves the process.
 */
#include "vey-client/src/supervisor/supervisor.hpp"

#include <cstdio>
#include <cstdlib>

#include "vey-client/src/app/app.hpp"
#include "vey-client/src/product/product.hpp"
#include "vey-client/src/supervisor/logoff.hpp"
#include "vey-client/src/supervisor/supervisor_error.hpp"
#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/isolation/isolate.hpp"
#include "vey-common/src/isolation/panic.hpp"
#include "vey-common/src/logging/log.hpp"

namespace vey_client::supervisor {

VEY_LOG_TARGET("vey_client::supervisor");

namespace {

namespace ev = os::event_loop;
namespace ending = decide::ending;
using decide::Ending;
using decide::Stuck;
using vey_common::error::escalate;
using vey_common::error::json;
using vey_common::isolation::isolate;
using vey_common::isolation::Panicked;
using vey_common::isolation::tree::SpawnTreeNode;
using vey_common::run::EndedUnasked;
using vey_common::run::Run;
using vey_protocol::GoodbyeReason;

Instant now() { return std::chrono::steady_clock::now(); }

// The `Ending` of an app handler that did not simply continue; none for `Continue`.
template <class T>
std::optional<Ending> ending_of(std::expected<std::expected<T, inner_app::InnerAppFailure>, Panicked> outcome) {
  // The nested results are opened from the outside in: first a panic caught by `isolate`, then a
  // failure the handler returned. `**outcome` may be read only once both are ruled out.
  if (!outcome) return ending::Panicked{std::move(outcome.error())};
  if (!*outcome) return inner_app::ending_of(std::move(outcome->error()));
  // For any other `T` this test is not compiled in, so a handler with another value type can end
  // the run only by panicking or failing.
  if constexpr (std::is_same_v<T, inner_app::Step>) {
    if (**outcome == inner_app::Step::Quit) return ending::Quit{};
  }
  return std::nullopt;
}

// The last return is a catch-all: a new alternative in `Decision` would be announced as
// `ErrorExit` unless it gets its own line here.
GoodbyeReason goodbye_reason(const decide::Decision& decision) {
  if (std::holds_alternative<decide::decision::CleanQuit>(decision)) return GoodbyeReason::Quit;
  if (std::holds_alternative<decide::Relaunch>(decision)) return GoodbyeReason::Relaunch;
  return GoodbyeReason::ErrorExit;
}

}  // namespace

// `start_successor` is left out of the braces and so takes the default given in `Seams`.
Seams program_seams() {
  return Seams{
      [](const inner_app::BuildContext& context) { return app::build(context); },
      system_show_notice(),
      [](std::uint8_t code) {
        // `_Exit` does not promise to write out buffered stdio text, so both streams are flushed
        // by hand first.
        std::fflush(stdout);
        std::fflush(stderr);
        // No static destructors: a stuck thread may still use what they would destroy.
        std::_Exit(code);
      },
  };
}

ev::ControlFlow wake_plan(bool session_under_way, Instant latest_wake) {
  if (!session_under_way) return ev::control_flow::Wait{};
  // The test subtracts from the maximum because adding first could overflow. A wake 20 ms before
  // the maximum is later than the maximum minus 50 ms, so the loop waits for events; one exactly
  // 50 ms before it still passes and yields the maximum itself.
  if (latest_wake > Instant::max() - kSessionWake) return ev::control_flow::Wait{};
  // A latest wake at 1000 ms gives a sleep until 1050 ms, counted from that wake and not from the
  // moment of this call.
  return ev::control_flow::WaitUntil{latest_wake + kSessionWake};
}

Supervisor::Supervisor(Parts parts, Run run, command_line::Launch launch, Seams seams)
    : stage_(std::in_place, stage::Starting{std::move(parts), std::move(run)}),
      launch_(std::move(launch)),
      started_(now()),
      foreground_(launch_.attempt, launch_.foreground),
      seams_(std::move(seams)) {
  // The constructor's parameters are already moved from, so the parts and the run must be reached
  // inside the stage. `foreground_` likewise reads the member `launch_`, which relies on `launch_`
  // being declared before it.
  auto& [parts_now, run_now] = std::get<stage::Starting>(*stage_);
  // Before the window: the stop's deadline may have to close the log from its own thread.
  logoff::CLOSER.set(run_now.os_end());
  // The callback captures its own copies of `leave` and the clock handle. It must not refer to the
  // stage, whose contents move with each handler while the deadline may fire from another thread.
  auto deadline = StopDeadline::start(parts_now.supervision.stuck().recorded(), parts_now.stop_clock,
                                      [leave = seams_.leave, clock = parts_now.stop_clock] { leave(end_past_deadline(*clock)); });
  if (deadline) {
    stop_deadline_.emplace(std::move(*deadline));
  } else {
    // Not fatal: the run goes on with `stop_deadline_` empty.
    VEY_WARN(kStopDeadlineNotStarted, "error"_f = json(deadline.error()));
  }
}

// Valid only between handlers; while one holds the stage, this panics instead of returning a
// reference to nothing.
const Stage& Supervisor::stage() const {
  if (!stage_) vey_common::isolation::panic(kStageMissing);
  return *stage_;
}

Stage Supervisor::take_stage() {
  if (!stage_) vey_common::isolation::panic(kStageMissing);
  // Moving out of an optional leaves it engaged with a moved-from value. The `reset` makes it
  // empty, so a second take before `put_stage` panics instead of handing out a hollow stage.
  Stage taken = std::move(*stage_);
  stage_.reset();
  return taken;
}

void Supervisor::put_stage(ev::ActiveEventLoop& loop, Stage stage) {
  // The alternative must be tested before the move below. An Ended stage that a later handler
  // takes and puts back asks for the exit again.
  if (std::holds_alternative<stage::Ended>(stage)) loop.exit();
  stage_.emplace(std::move(stage));
}

// ---- handlers ----

void Supervisor::resumed(ev::ActiveEventLoop& loop) {
  // Only a Starting stage is built from. A later resume puts the stage back unchanged, so the
  // window and the app are not made twice.
  Stage stage = take_stage();
  if (auto* starting = std::get_if<stage::Starting>(&stage)) {
    stage::Starting taken = std::move(*starting);
    put_stage(loop, start(std::move(taken), loop));
    return;
  }
  put_stage(loop, std::move(stage));
}

Stage Supervisor::start(stage::Starting starting, ev::ActiveEventLoop& loop) {
  auto& [parts, run] = starting;
  // A path already stuck before the first resume ends the run here, with no window made and no app
  // to stop.
  if (auto stuck = parts.supervision.stuck().take()) {
    return stage::Ended{decide_and_tear_down(std::move(run), std::move(parts), std::nullopt, ending::Stuck{std::move(*stuck)},
                                             std::nullopt)};
  }
  auto window = loop.create_window(ev::WindowAttributes{std::string(product::kProductTitle), false});
  if (!window) {
    VEY_ERROR(kWindowNotMade, "error"_f = vey_common::error::debug_text(window.error()));
    return stage::Ended{decide_and_tear_down(
        std::move(run), std::move(parts), std::nullopt,
        ending::Exit{decide::ErrorExit{notice::player_notice::NoGraphics{}, std::nullopt}}, std::nullopt)};
  }
  // Begun only once the window exists. It is a local until the Running stage takes it over, so a
  // failed build releases it on return, after the tear-down.
  auto activity = os::linux::begin_activity(os::linux::kGameActivityOptions, os::linux::kGameActivityReason);
  const auto& recorded = parts.supervision.stuck().recorded();
  // The builder works on `parts`, `window` and `launch_` by reference, so `parts` may be moved
  // only after `isolate` has returned. The result has two layers: a panic outside, the app's own
  // failure inside.
  auto built = isolate([&] {
    return AppTree::make(recorded, kInnerAppTree, [&](SpawnTreeNode root) {
      return seams_.build_app(inner_app::BuildContext{root, recorded, *window, parts.supervision.runtime(), launch_,
                                                      parts.transport.value().transport});
    });
  });
  std::optional<Ending> failed;
  if (!built) {
    failed = ending::Panicked{std::move(built.error())};
  } else if (!*built) {
    failed = inner_app::ending_of(std::move(built->error()));
  }
  if (failed) {
    // A failed build leaves no app tree to hand over, so the tear-down gets `nullopt` and skips
    // its app step.
    return stage::Ended{decide_and_tear_down(std::move(run), std::move(parts), std::nullopt, std::move(*failed), std::nullopt)};
  }
  return stage::Running{std::move(parts), std::move(**built), std::move(run), std::move(*window), std::move(activity)};
}

// With neither an ending nor a stuck path the run goes on. A stuck path alone becomes the ending
// itself. With an ending present, `beside_early` settles which one leads and what is reported
// beside it.
Stage Supervisor::after_handler(stage::Running running, std::optional<Ending> ending, std::optional<Stuck> stuck) {
  if (!ending && !stuck) return running;
  // The app goes into an optional because the tear-down also serves ends without one. The window
  // and the activity stay in `running`, so they outlive the whole tear-down.
  std::optional<AppTree> app(std::move(running.app));
  if (!ending) {
    return stage::Ended{decide_and_tear_down(std::move(running.run), std::move(running.parts), std::move(app),
                                             ending::Stuck{std::move(*stuck)}, std::nullopt)};
  }
  auto settled = decide::beside_early(std::move(stuck), std::move(*ending));
  return stage::Ended{decide_and_tear_down(std::move(running.run), std::move(running.parts), std::move(app),
                                           std::move(settled.ending), std::move(settled.beside))};
}

void Supervisor::new_events(ev::ActiveEventLoop& loop, ev::StartCause cause) {
  // Only the timer set through `wake_plan` leads to an idle step; other causes return without
  // touching the stage.
  if (cause != ev::StartCause::ResumeTimeReached) return;
  Stage stage = take_stage();
  if (auto* running = std::get_if<stage::Running>(&stage)) {
    stage::Running taken = std::move(*running);
    // Taken before the app runs, so a path that gets stuck during this call is left for a later
    // take. The app is still called when something was found; `after_handler` weighs both
    // afterwards.
    auto stuck = taken.parts.supervision.stuck().take();
    auto& app = taken.app;
    // Without `isolate` a panic would skip `put_stage` and leave `stage_` empty, and the next
    // handler to take the stage would panic too.
    auto outcome = isolate([&] { return app.value()->idle(app.root()); });
    std::optional<Ending> ending;
    if (!outcome) {
      ending = ending::Panicked{std::move(outcome.error())};
    } else if (!*outcome) {
      // A successful idle step's value is not looked at, so idling ends the run only by a panic or
      // a failure.
      ending = inner_app::ending_of(std::move(outcome->error()));
    }
    put_stage(loop, after_handler(std::move(taken), std::move(ending), std::move(stuck)));
    return;
  }
  put_stage(loop, std::move(stage));
}

void Supervisor::window_event(ev::ActiveEventLoop& loop, ev::WindowId, const ev::WindowEvent& event) {
  // Noted in every stage and before the app sees the event, so an ending caused by this same event
  // is decided with the current focus.
  if (const auto* focus = std::get_if<ev::window_event::Focused>(&event)) foreground_.focused(focus->focused);
  Stage stage = take_stage();
  if (auto* running = std::get_if<stage::Running>(&stage)) {
    stage::Running taken = std::move(*running);
    auto stuck = taken.parts.supervision.stuck().take();
    auto& app = taken.app;
    auto outcome = isolate([&] { return app.value()->window_event(app.root(), event); });
    // Here `ending_of` can also yield a plain quit, when the app answers `Step::Quit`.
    put_stage(loop, after_handler(std::move(taken), ending_of(std::move(outcome)), std::move(stuck)));
    return;
  }
  put_stage(loop, std::move(stage));
}

void Supervisor::device_event(ev::ActiveEventLoop& loop, const ev::DeviceEvent& event) {
  const auto* motion = std::get_if<ev::MouseMotion>(&event);
  // The checks look at the stage in place: input that is not mouse motion, or that comes outside
  // Running, is dropped without a take, and an empty stage is tolerated instead of causing a
  // panic. They also guarantee that the `std::get` below finds Running.
  if (motion == nullptr || !stage_ || !std::holds_alternative<stage::Running>(*stage_)) return;
  stage::Running taken = std::move(std::get<stage::Running>(take_stage()));
  auto stuck = taken.parts.supervision.stuck().take();
  auto& app = taken.app;
  auto outcome = isolate([&] { app.value()->mouse_motion(*motion); });
  std::optional<Ending> ending;
  // Only a panic counts here; anything `mouse_motion` returns is discarded by the lambda.
  if (!outcome) ending = ending::Panicked{std::move(outcome.error())};
  put_stage(loop, after_handler(std::move(taken), std::move(ending), std::move(stuck)));
}

void Supervisor::user_event(ev::ActiveEventLoop& loop, ClientEvent event) {
  Stage stage = take_stage();
  // An event may come before the first resume. The run then ends with neither window nor app.
  if (auto* starting = std::get_if<stage::Starting>(&stage)) {
    stage::Starting taken = std::move(*starting);
    put_stage(loop, stage::Ended{on_source_end(std::move(taken.run), std::move(taken.parts), std::nullopt, std::move(event))});
    return;
  }
  if (auto* running = std::get_if<stage::Running>(&stage)) {
    stage::Running taken = std::move(*running);
    // Each client event that meets a live stage ends the run. The activity is held through the
    // tear-down and released just before Ended is stored.
    Finished finished = on_source_end(std::move(taken.run), std::move(taken.parts), std::optional<AppTree>(std::move(taken.app)),
                                      std::move(event));
    { auto released = std::move(taken.activity); }
    put_stage(loop, stage::Ended{std::move(finished)});
    return;
  }
  put_stage(loop, std::move(stage));  // Ended: the event is dropped
}

void Supervisor::about_to_wait(ev::ActiveEventLoop& loop) {
  // Reads the stage in place, without taking it. An empty, Starting or Ended stage sleeps until
  // events.
  auto* running = stage_ ? std::get_if<stage::Running>(&*stage_) : nullptr;
  if (running == nullptr) {
    loop.set_control_flow(ev::control_flow::Wait{});
    return;
  }
  const auto& app = running->app.value();
  loop.set_control_flow(wake_plan(app->session_under_way(), app->latest_wake()));
}

void Supervisor::exiting(ev::ActiveEventLoop&) {
  Stage stage = take_stage();
  // If the loop exits before any ending was decided, the run counts as a quit and is torn down
  // now. An Ended stage hands over its stored `Finished`, so the tear-down does not run twice.
  Finished finished = std::visit(
      [&](auto&& s) -> Finished {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, stage::Starting>) {
          return end(std::move(s.run), std::move(s.parts), std::nullopt, ending::Quit{});
        } else if constexpr (std::is_same_v<S, stage::Running>) {
          Finished f = end(std::move(s.run), std::move(s.parts), std::optional<AppTree>(std::move(s.app)), ending::Quit{});
          { auto released = std::move(s.activity); }
          return f;
        } else {
          return std::move(s.finished);
        }
      },
      std::move(stage));
  Finishing done = finish(std::move(finished), launch_, seams_.show_notice, seams_.start_successor);
  seams_.leave(done.exit_code);
  // Only a test's `leave` returns: the kept app goes now, the stage stays taken.
}

std::pair<Finished, command_line::Launch> Supervisor::into_finished(std::expected<void, ev::EventLoopError> looped) && {
  // Needs a stage that is still in place: once `exiting` has taken it, this call panics.
  Stage stage = take_stage();
  if (auto* ended = std::get_if<stage::Ended>(&stage)) {
    // The end is already made, so a loop error can no longer change it and is only logged.
    if (!looped) VEY_ERROR(kLoopFailedAfterEnd, "error"_f = vey_common::error::debug_text(looped.error()));
    return {std::move(ended->finished), std::move(launch_)};
  }
  SupervisorError error = looped ? SupervisorError{supervisor_error::LoopEnded{}}
                                 : SupervisorError{supervisor_error::EventLoop{vey_common::error::debug_text(looped.error())}};
  // Unlike `exiting`, which treats an undecided run as a quit, a loop that returned with the run
  // still going is an unexpected error, whether or not the loop itself reported one.
  Ending ending = ending::Exit{decide::ErrorExit::unexpected(escalate(std::move(error)))};
  Finished finished = std::visit(
      [&](auto&& s) -> Finished {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, stage::Starting>) {
          return end(std::move(s.run), std::move(s.parts), std::nullopt, std::move(ending));
        } else if constexpr (std::is_same_v<S, stage::Running>) {
          Finished f = end(std::move(s.run), std::move(s.parts), std::optional<AppTree>(std::move(s.app)), std::move(ending));
          { auto released = std::move(s.activity); }
          return f;
        } else {
          return std::move(s.finished);
        }
      },
      std::move(stage));
  return {std::move(finished), std::move(launch_)};
}

// ---- the end ----

Finished Supervisor::on_source_end(Run run, Parts parts, std::optional<AppTree> app, SourceEnd source) {
  if (auto* signal = std::get_if<client_event::Signal>(&source)) {
    // `tell_once` decides whether the line is logged, but the run ends as a quit either way.
    if (parts.stop_clock->tell_once()) VEY_INFO(kSignalQuit, "signal"_f = vey_common::signal::name(signal->signal));
    return end(std::move(run), std::move(parts), std::move(app), ending::Quit{});
  }
  if (std::holds_alternative<client_event::StuckNotice>(source)) {
    // The path is taken here because it is the ending itself, which is why `decide_and_tear_down`
    // is called directly and not through `end`. If nothing is there to take, the notice becomes an
    // unexpected end of the watchers' task.
    auto stuck = parts.supervision.stuck().take();
    Ending ending = stuck ? Ending{ending::Stuck{std::move(*stuck)}}
                          : Ending{ending::Exit{decide::ErrorExit::unexpected(
                                escalate(EndedUnasked::at(kWatchersTree, kStuckNoticeTask)))}};
    return decide_and_tear_down(std::move(run), std::move(parts), std::move(app), std::move(ending), std::nullopt);
  }
  auto& ended = std::get<client_event::TransportEnded>(source).end;
  // `end` may be absent, a success or a task error. Only a task error that holds a panic becomes a
  // `Panicked` ending; the other cases all count as the receive task ending unasked.
  const auto* panicked =
      ended && !*ended ? std::get_if<vey_common::isolation::task_error::Panicked>(&ended->error()) : nullptr;
  Ending ending = panicked ? Ending{ending::Panicked{panicked->panicked}}
                           : Ending{ending::Exit{decide::ErrorExit::unexpected(
                                 escalate(EndedUnasked::at(kTransportTree, kReceiveTask)))}};
  return end(std::move(run), std::move(parts), std::move(app), std::move(ending));
}

Finished Supervisor::end(Run run, Parts parts, std::optional<AppTree> app, Ending ending) {
  auto early = parts.supervision.stuck().take();
  auto settled = decide::beside_early(std::move(early), std::move(ending));
  return decide_and_tear_down(std::move(run), std::move(parts), std::move(app), std::move(settled.ending),
                              std::move(settled.beside));
}

Finished Supervisor::decide_and_tear_down(Run run, Parts parts, std::optional<AppTree> app, Ending ending,
                                          std::optional<Stuck> beside) {
  // Read once, so the decision and the last field of `Finished` rest on the same answer even if
  // the focus changes during the tear-down.
  const bool foreground = foreground_.now();
  // Decided before anything is stopped, so the time spent on the tear-down does not count towards
  // the run's length.
  decide::Decision decision = decide::decide(std::move(ending), {launch_.attempt, now() - started_, foreground});
  // Must be read before `decision` is moved into the result; it chooses below between keeping the
  // app and dropping it.
  const bool clean = std::holds_alternative<decide::decision::CleanQuit>(decision);

  VEY_INFO(kEndStopsWatchers);
  parts.watchers.finish_dropping(kEndGrace);

  std::unique_ptr<inner_app::InnerApp> kept;
  if (app) {
    VEY_INFO(kEndStopsApp);
    // The window goes first, so the player does not watch the app being stopped. A panic while
    // hiding is ignored, because the remaining steps must still run.
    static_cast<void>(isolate([&] { app->value()->hide_window(); }));
    if (clean) {
      // Only a clean quit hands the app on in `Finished`. `kept` stays null when there was no app,
      // when the decision was another one, or when `finish` gave nothing back.
      if (auto finished = app->finish(kEndGrace)) kept = std::move(*finished);
    } else {
      app->finish_dropping(kEndGrace);
    }
  }

  // The goodbye is logged only when one went out: with no session open (after a kick, after a
  // refusal, before any join) there is nobody to say it to.
  const GoodbyeReason reason = goodbye_reason(decision);
  // The goodbye travels over the transport, so it has to come before the transport is stopped.
  if (auto said = parts.transport.value().transport.goodbye(reason); !said) {
    VEY_ERROR(kGoodbyePoisoned, "poisoned"_f = json(said.error()));
  } else if (*said == vey_transport::client::Farewell::Sent) {
    VEY_INFO(kEndSaysGoodbye, "reason"_f = vey_protocol::name(reason));
  }

  VEY_INFO(kEndStopsTransport);
  parts.transport.finish_dropping(kEndGrace);

  VEY_INFO(kEndEndsSupervision);
  // The steps above each got the full grace as a span; this one gets a fixed instant. `Finished`
  // carries the same instant on, so if ending the supervision uses a third of the grace, two
  // thirds remain until it.
  const Instant deadline = now() + kEndGrace;
  // Last, because the app was built on the supervision's runtime and the earlier steps may still
  // leave stuck paths to report. What comes back is joined with `beside`, so neither is lost.
  auto late = std::move(parts.supervision).end(deadline);

  return Finished{std::move(kept), std::move(run), Stuck::joined(std::move(beside), std::move(late)), std::move(decision),
                  deadline, !foreground};
}

}  // namespace vey_client::supervisor
