// The client process from its entry to the running event loop, and the exit code that leaves it.
//
//   int main(int argc, char** argv) { vey_client::main(argc, argv); }   // never returns
//
// `run`, on the main thread, in order:
//    1. the command line (refused: its message and the usage line, exit code 2, nothing else)
//    2. the quiet flag of start-up's notices
//    3. the launch: the program's path, the data and assets folders (notice CantFindDirectory, 1)
//    4. the GPU driver's shader cache pointed into "pipeline-cache", before any thread exists
//    5. the lock folder (notice CantFindDirectory, 1)
//    6. the run: locks (held by another: 75 on a first start, notice ErrorExit and 1 for a
//       successor after its 10 s wait), run log, reports (failed: notice CantStart, 1)
//    7. the event loop, the default menu, activation (not made: the run ends with NoGraphics)
//    8. the supervisor's parts (not built: the run ends with the failure's ErrorExit)
//    9. the supervisor, 10. the loop under it, 11. the end after the loop returned
// Before step 6 nothing is written to disk; from step 7 on every way out goes through the run's
// `finish`, which reports, decides the exit code once and closes the run log cleanly. The usual
// end does not come back here: the loop's exiting handler finishes and leaves the process.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "vey-client/src/inner_app/inner_app.hpp"
#include "vey-client/src/supervisor/parts.hpp"
#include "vey-client/src/supervisor/supervisor.hpp"

namespace vey_client {

inline constexpr std::string_view kEventLoopNotMade = "the event loop could not be made";
// A first start finds another instance holding a lock.
inline constexpr std::uint8_t kLockHeldExit = 75;
// A start-up notice.
inline constexpr std::uint8_t kStartFailedExit = 1;

struct Ran {
  std::uint8_t exit_code = 0;
  // The app of a clean quit, kept alive until the process exits; never dropped by `main`.
  std::unique_ptr<inner_app::InnerApp> kept;
};

// What the program plugs in, and tests replace: how the transport binds and the supervisor's seams
// (the window's app, the end's notice, the process's exit).
struct RunSeams {
  supervisor::Bind bind;
  supervisor::Seams supervisor;
};
[[nodiscard]] RunSeams program_run_seams();

// `args`: the process's arguments after the program name, any bytes.
[[nodiscard]] Ran run(std::span<const std::string> args, RunSeams seams = program_run_seams());

// Runs `run` with the process's arguments, flushes the standard streams and leaves by `_Exit`:
// no static destructor runs while a stuck thread may still use what it would destroy.
[[noreturn]] void main(int argc, char** argv, RunSeams seams = program_run_seams());

}  // namespace vey_client
