// A process for the run tests: `run_helper <mode> <data folder> [args]`.
//
//   hold <folder>                   takes the lock of <folder>, prints "held", keeps it until killed
//   start <wait ms> [user lock]     prints "waiting", starts a run (75: a lock stayed held; 1: it
//                                   failed), prints "started", closes the run and exits with the
//                                   decided code 0
//   crash                           starts a run and aborts without closing it
//   panic                           starts a run and panics outside every boundary
//   end-nothing | end-stuck         starts a run, reports its end with nothing or stuck paths, closes
//   close-fails                     starts a run whose log cannot be written nor renamed, closes it
//   errors <role>                   starts a run as Client or Spoke, logs a WARN and an ERROR event
//   threads                         starts a run and prints the names of the process's threads
//   pool-first                      builds the data-parallel pool, then starts a run (which fails)
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "vey-common/src/isolation/panic.hpp"
#include "vey-common/src/isolation/parallel_pool.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/run/instance.hpp"
#include "vey-common/src/run/run.hpp"
#include "vey-common/src/thread/identity.hpp"

namespace {

VEY_LOG_TARGET("run_helper");

using namespace vey_common;
namespace fs = std::filesystem;

constexpr int kLockHeldExit = 75;

std::optional<run::Run> start(const fs::path& data, std::chrono::milliseconds wait,
                              const std::optional<fs::path>& user_lock = std::nullopt) {
  auto started = run::Run::start(data, user_lock, runlog::role::Client{}, wait);
  if (!started) {
    std::cerr << "start failed: " << error::compact(error::json(started.error())) << "\n";
    std::exit(1);
  }
  if (!*started) std::exit(kLockHeldExit);
  return std::move(*started);
}

int finish(run::Run run) {
  run.decide_exit(0);
  run.decide_exit(1);  // too late: the first decision stands
  const std::uint8_t code = run.exit_code().value_or(9);
  std::move(run).close();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  thread::set_this_thread_name("main");
  if (argc < 3) return 3;
  const std::string_view mode = argv[1];
  const fs::path data = argv[2];

  if (mode == "hold") {
    auto held = run::Instance::take(data, std::chrono::nanoseconds::zero());
    if (!held || !*held) return 3;
    std::cout << "held" << std::endl;
    // Released only by the test's kill, at a moment it measures from a starter's "waiting": a hold
    // timed from its own start would count the starter's start-up (seconds under a sanitizer).
    for (;;) ::pause();
  }
  if (mode == "start") {
    std::optional<fs::path> user_lock;
    if (argc > 4) user_lock = argv[4];
    std::cout << "waiting" << std::endl;
    auto run = start(data, std::chrono::milliseconds(std::stoi(argv[3])), user_lock);
    std::cout << "started" << std::endl;
    return finish(std::move(*run));
  }
  if (mode == "errors") {
    // argv[3]: the role, "Client" or "Spoke".
    auto started = std::string_view(argv[3]) == "Spoke"
                       ? run::Run::start(data, std::nullopt, runlog::role::Spoke{}, std::chrono::nanoseconds::zero())
                       : run::Run::start(data, std::nullopt, runlog::role::Client{}, std::chrono::nanoseconds::zero());
    if (!started || !*started) return 3;
    VEY_WARN("a warning stays in the log");
    VEY_ERROR("an error is shown to the operator", "code"_f = 7);
    return finish(std::move(**started));
  }
  if (mode == "pool-first") {
    // A pool built before the start: the start refuses with the pool's SpawnError.
    if (!isolation::build_parallel_pool(1)) return 3;
    start(data, std::chrono::milliseconds(0));
    return 4;
  }
  auto run = start(data, std::chrono::milliseconds(0));
  if (mode == "threads") {
    // The operating-system names of this process's threads once the run has started.
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
      std::string name;
      std::getline(std::ifstream(task.path() / "comm"), name);
      std::cout << name << "\n";
    }
    std::cout.flush();
    return finish(std::move(*run));
  }
  if (mode == "crash") std::abort();
  if (mode == "panic") isolation::panic("the helper panics after its start");
  if (mode == "end-nothing" || mode == "end-stuck") {
    std::optional<run::Stuck> stuck;
    if (mode == "end-stuck") stuck = run::Stuck{{{"watchers/signal", std::chrono::seconds(3)}}};
    run->report_end(nullptr, std::move(stuck), std::chrono::steady_clock::now() + std::chrono::seconds(5));
    return finish(std::move(*run));
  }
  if (mode == "close-fails") {
    // A write that fails ends the log; its rename onto a folder then fails too.
    std::string stem = run->log().path().filename().string();
    stem.resize(stem.size() - runlog::kLogSuffix.size());
    fs::create_directories(run->log().folder() / (stem + std::string(runlog::kReportedSuffix)) / "blocker");
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(fs::file_size(run->log().path())), RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    VEY_INFO("this line does not fit");
    return finish(std::move(*run));
  }
  return 3;
}
