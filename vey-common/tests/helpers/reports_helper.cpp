// A process for the failure-report tests: `reports_helper <mode> <data folder>`.
//
//   uncaught   sets the adapter too early, installs the hook, leaves two captures of its own
//              thread and one of another thread queued, then panics outside every boundary (the
//              process aborts)
//   destructor installs the hook and panics inside a boundary; a destructor run by that unwinding
//              panics too, which cannot unwind (the process aborts)
//   crash-at-created | crash-at-written   aborts while writing a report, at that step
//   crash-at-replaced | crash-at-mark      aborts while settling an earlier run (see the test)
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "vey-common/src/failure_report/dir.hpp"
#include "vey-common/src/failure_report/probe.hpp"
#include "vey-common/src/isolation/depth.hpp"
#include "vey-common/src/isolation/isolate.hpp"
#include "vey-common/src/isolation/panic.hpp"
#include "vey-common/src/panic_hook/context.hpp"
#include "vey-common/src/panic_hook/reports.hpp"
#include "vey-common/src/thread/identity.hpp"

namespace {

using namespace vey_common;

// A panic whose capture stays queued: caught here, outside any boundary, so nobody takes it.
void leave_capture(isolation::StaticText message) {
  const isolation::Depth depth = isolation::Depth::raise();
  try {
    isolation::panic(message);
  } catch (const isolation::PanicException&) {
  }
}

// Panics only while another exception unwinds through it. A destructor that always panics would let
// the compiler end the process at the first throw, before anything unwinds.
struct PanicsWhenDestroyed {
  ~PanicsWhenDestroyed() {
    if (std::uncaught_exceptions() > 0) isolation::panic("while cleaning up");
  }
};

failure_report::Step abort_step;
void abort_at(failure_report::Step step) noexcept {
  if (step == abort_step) std::abort();
}

int fail(std::string_view what) {
  std::cerr << "reports_helper: " << what << "\n";
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  thread::set_this_thread_name("main");
  if (argc < 3) return fail("usage: reports_helper <mode> <data folder>");
  const std::string_view mode = argv[1];
  const std::filesystem::path data = argv[2];
  auto opened = failure_report::FailureReportDir::open(data);
  if (!opened) return fail("open");
  const failure_report::FailureReportDir dir = opened->dir;
  const auto header = runlog::RunHeader::this_run(runlog::role::Client{});

  if (mode == "uncaught") {
    panic_hook::report_context().adapter.set("set before the hook");  // too early: not kept
    if (!panic_hook::install(dir, header, std::make_shared<recorder::Recorder>(1 << 16))) return fail("install");
    leave_capture("first on main");
    std::thread([] {
      thread::set_this_thread_name("other");
      leave_capture("on another thread");
    }).join();
    leave_capture("second on main");
    isolation::panic("uncaught on main");
  }
  if (mode == "destructor") {
    if (!panic_hook::install(dir, header, std::make_shared<recorder::Recorder>(1 << 16))) return fail("install");
    static_cast<void>(isolation::isolate([] {
      const PanicsWhenDestroyed guard;
      isolation::panic("inside a boundary");
    }));
    return fail("no abort");
  }
  if (mode == "crash-at-created" || mode == "crash-at-written") {
    abort_step = mode == "crash-at-created" ? failure_report::Step::Created : failure_report::Step::Written;
    failure_report::set_probe(&abort_at);
    const failure_report::FailureReport report{
        .cause = failure_report::cause::Panic{},
        .run = header,
        .context = failure_report::context::Unset{},
        .backtrace = std::nullopt,
        .log_tail = failure_report::log_tail::Aborted{},
        .time = std::chrono::system_clock::now(),
    };
    static_cast<void>(dir.write(report));
    return fail("no crash");
  }
  if (mode == "crash-at-replaced" || mode == "crash-at-mark") {
    // argv[3]: an earlier run's log (its header line, then its lines).
    if (argc < 4) return fail("no log");
    std::ifstream in(argv[3]);
    std::string line;
    std::getline(in, line);
    auto earlier_header = runlog::read_header(line);
    if (!earlier_header) return fail("no header");
    failure_report::EarlierRun run{argv[3], *earlier_header, {}};
    while (std::getline(in, line)) run.tail.push_back(line);
    abort_step = failure_report::Step::Replaced;
    if (mode == "crash-at-replaced") failure_report::set_probe(&abort_at);
    static_cast<void>(dir.settle(run, [](const std::filesystem::path&) -> std::expected<void, error::FileError> {
      std::abort();
    }));
    return fail("no crash");
  }
  return fail("unknown mode");
}
