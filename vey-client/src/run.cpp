/*
 * Takes the client from its arguments to an exit code. A failure before the run has started
 * returns its `Ran` directly. Once the run exists, a failed step goes through `finish_early`, so
 * that the run is reported on and its log closed. When all is built, the parts, the run and the
 * launch move into the supervisor, the loop drives it, and what it gives back goes to
 * `supervisor::finish`. `main` wraps this and ends the process with the code.
 */
#include "vey-client/src/run.hpp"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "vey-client/src/command_line/command_line.hpp"
#include "vey-client/src/command_line/launch.hpp"
#include "vey-client/src/decide/decide.hpp"
#include "vey-client/src/notice/player_notice.hpp"
#include "vey-client/src/os/linux/folders.hpp"
#include "vey-client/src/os/linux/shell.hpp"
#include "vey-client/src/notice/show_notice.hpp"
#include "vey-client/src/supervisor/client_event.hpp"
#include "vey-client/src/supervisor/finish.hpp"
#include "vey-common/src/error/debug_text.hpp"
#include "vey-render/src/face/gpu.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/run/run.hpp"
#include "vey-common/src/runlog/header.hpp"
#include "vey-common/src/thread/identity.hpp"

namespace vey_client {
namespace {

VEY_LOG_TARGET("vey_client");

namespace fs = std::filesystem;
namespace pn = notice::player_notice;
using std::chrono::steady_clock;

// A process that relaunches starts its successor before it closes its own run, so the successor
// has to wait for the locks to come free.
constexpr std::chrono::seconds kSuccessorLockWait{10};

// Finishes a run that ends before the supervisor exists.
[[nodiscard]] Ran finish_early(vey_common::run::Run run, decide::ErrorExit exit, std::optional<decide::Stuck> stuck,
                               steady_clock::time_point deadline, bool quiet, const command_line::Launch& launch,
                               const supervisor::ShowNotice& show) {
  // No app has been made yet, and the decision is an `ErrorExit`: `finish` therefore takes neither
  // the clean nor the relaunch branch, asks for exit code 1 and shows the exit's notice.
  supervisor::Finished finished{
      .app = nullptr,
      .run = std::move(run),
      .stuck = std::move(stuck),
      .decision = decide::Decision(std::move(exit)),
      .deadline = deadline,
      .quiet = quiet,
  };
  // The successor's starter is left at its default, since an `ErrorExit` never reaches the call.
  supervisor::Finishing done = supervisor::finish(std::move(finished), launch, show);
  return Ran{done.exit_code, std::move(done.app)};
}

}  // namespace

RunSeams program_run_seams() { return RunSeams{supervisor::production_bind(), supervisor::program_seams()}; }

Ran run(std::span<const std::string> args, RunSeams seams) {
  // 1, 2
  const auto line = command_line::CommandLine::parse(args);
  // The refusal gives the exit code itself. The quiet flag comes from the parsed line, so it isn't
  // known here.
  if (!line) return Ran{line.error().refuse(command_line::kUsage), nullptr};
  const bool quiet = line->quiet();

  // 3
  auto launch = command_line::Launch::make(*line);
  if (!launch) {
    notice::show_notice(pn::CantFindDirectory{launch.error()}, quiet);
    return Ran{kStartFailedExit, nullptr};
  }

  // 4: the environment changes while this is the process's only thread.
  for (const auto& [name, value] :
       vey_render::pipeline::cache::driver_cache_variables(launch->data_dir / vey_render::pipeline::cache::kPipelineCacheFolder)) {
    // Mesa's cache folder is kept where the environment already names one (a test suite's shared
    // cache, a user's choice): Mesa itself reads it, and a folder chosen outside the game wins.
    const bool keep_set = name == vey_render::pipeline::cache::kMesaCacheDirVariable;
    ::setenv(name.c_str(), value.c_str(), keep_set ? 0 : 1);
  }

  // 5
  const auto lock_dir = os::linux::user_lock_dir();
  if (!lock_dir) {
    notice::show_notice(pn::CantFindDirectory{lock_dir.error()}, quiet);
    return Ran{kStartFailedExit, nullptr};
  }

  // 6
  const std::chrono::nanoseconds wait = launch->attempt == 1 ? std::chrono::nanoseconds::zero() : kSuccessorLockWait;
  // Attempt 1 passes a wait of zero, attempt 2 one of 10 s. The result has two layers: an error
  // when the start itself failed, and an empty value when a lock was still held at the end of the
  // wait.
  auto started = vey_common::run::Run::start(launch->data_dir, *lock_dir, vey_common::runlog::role::Client{}, wait);
  if (!started) {
    notice::show_notice(pn::CantStart{std::move(started.error())}, quiet);
    return Ran{kStartFailedExit, nullptr};
  }
  if (!*started) {
    if (launch->attempt == 1) return Ran{kLockHeldExit, nullptr};
    notice::show_notice(pn::ErrorExit{}, quiet);
    return Ran{kStartFailedExit, nullptr};
  }
  // Unwraps both layers, each checked above. From here on an early return must hand the run to
  // `finish_early`.
  vey_common::run::Run run = std::move(**started);
  // The driver loads beside the event loop's and the window's making, off the main thread.
  vey_render::gpu_root::start_instance_ahead();

  // 7
  auto loop = supervisor::EventLoop::make();
  if (!loop) {
    VEY_ERROR(kEventLoopNotMade, "error"_f = vey_common::error::debug_text(loop.error()));
    // The exit carries no error and its notice no adapter, so `finish` files no refusal either;
    // the log line above is what keeps the cause.
    return finish_early(std::move(run), decide::ErrorExit{pn::NoGraphics{}, std::nullopt}, std::nullopt,
                        steady_clock::now() + supervisor::kEndGrace, quiet, *launch, seams.supervisor.show_notice);
  }
  os::linux::install_default_menu();
  os::linux::activate_at_launch(launch->attempt == 1);

  // 8
  auto parts = supervisor::Parts::build(loop->proxy(), seams.bind);
  if (!parts) {
    supervisor::PartsFailed& failed = parts.error();
    // Passes on the deadline that the failed build set, so the time already spent ending its
    // supervision counts against it.
    return finish_early(std::move(run), std::move(failed.error), std::move(failed.stuck), failed.deadline, quiet,
                        *launch, seams.supervisor.show_notice);
  }

  // 9, 10, 11
  const supervisor::ShowNotice show = seams.supervisor.show_notice;
  // Copied, like `show`, before the next statement moves the seams away; `finish` needs both after
  // the loop.
  const supervisor::StartSuccessor start_successor = seams.supervisor.start_successor;
  supervisor::Supervisor handler(std::move(*parts), std::move(run), std::move(*launch), std::move(seams.supervisor));
  auto looped = loop->run(handler);
  // The launch was moved into the handler, so the copy to finish with has to come back from it.
  auto [finished, kept_launch] = std::move(handler).into_finished(std::move(looped));
  supervisor::Finishing done = supervisor::finish(std::move(finished), kept_launch, show, start_successor);
  return Ran{done.exit_code, std::move(done.app)};
}

void main(int argc, char** argv, RunSeams seams) {
  vey_common::thread::set_this_thread_name("main");
  // Needs `argc` of at least 1; with exactly 1 the list is empty.
  const std::vector<std::string> args(argv + 1, argv + argc);
  Ran ran = run(args, std::move(seams));
  // `_Exit` need not flush C streams, so buffered output could be lost without this.
  std::fflush(nullptr);
  // The kept app and everything static stay as they are: the process ends here.
  std::_Exit(ran.exit_code);
}

}  // namespace vey_client
