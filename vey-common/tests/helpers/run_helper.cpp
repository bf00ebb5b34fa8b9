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
//   end-panic <behind|started>      starts a run, holds its report writer, has a panic caught and
//                                   ends the run by it with a drain that gives up at once: its caught
//                                   report queued behind a survived one the writer holds, or the
//                                   one the writer holds; releases the writer and closes
//   errors <role>                   starts a run as Client or Spoke, logs a WARN and an ERROR event
//   threads                         starts a run and prints the names of the process's threads
//   pool-first                      builds the data-parallel pool, then starts a run (which fails)
//   joined                          starts a run, marks every pool worker and a process thread of
//                                   its own to note their exits, closes the run and prints
//                                   "workers <marked> exited <n>" and "probe exited <0|1>"
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "vey-common/src/isolation/handle.hpp"
#include "vey-common/src/isolation/isolate.hpp"
#include "vey-common/src/isolation/panic.hpp"
#include "vey-common/src/isolation/parallel_pool.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/panic_hook/reports.hpp"
#include "vey-common/src/parallel/pool.hpp"
#include "vey-common/src/run/instance.hpp"
#include "vey-common/src/run/run.hpp"
#include "vey-common/src/thread/identity.hpp"
#include "vey-common/tests/helpers/writer_gate.hpp"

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

using ExitFlag = std::shared_ptr<std::atomic<bool>>;

// Sets its flag from the thread's last code: thread-local objects are destroyed as the thread
// exits, before a join of it returns. A thread that never exits never sets it.
struct ExitNote {
  ExitFlag flag;
  ~ExitNote() {
    if (flag) flag->store(true);
  }
};
thread_local ExitNote exit_note_of_this_thread;

ExitFlag note_this_thread_exit() {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  exit_note_of_this_thread.flag = flag;
  return flag;
}

// A process thread that waits for its stop, as the report writer waits for reports.
struct Probe {
  std::mutex mutex;
  std::condition_variable stopped_cv;
  bool stopped = false;
  ExitFlag exited;
};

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
  if (mode == "joined") {
    // Every worker and the caller hold one item each until all have one: each worker takes one.
    parallel::Pool* pool = parallel::Pool::global();
    const auto caller = std::this_thread::get_id();
    std::mutex marks_mutex;
    std::vector<ExitFlag> workers;
    std::barrier all_in(static_cast<std::ptrdiff_t>(pool->threads() + 1));
    pool->parallel_for(pool->threads() + 1, [&](std::size_t) {
      if (std::this_thread::get_id() != caller) {
        std::lock_guard lock(marks_mutex);
        workers.push_back(note_this_thread_exit());
      }
      all_in.arrive_and_wait();
    });
    auto probe = std::make_shared<Probe>();
    auto probe_started = isolation::spawn_for_process(
        "joined-probe",
        [probe] {
          std::unique_lock lock(probe->mutex);
          probe->exited = note_this_thread_exit();
          probe->stopped_cv.notify_all();
          probe->stopped_cv.wait(lock, [&] { return probe->stopped; });
        },
        [probe] {
          std::lock_guard lock(probe->mutex);
          probe->stopped = true;
          probe->stopped_cv.notify_all();
        });
    if (!probe_started) return 3;
    ExitFlag probe_exited;
    {
      std::unique_lock lock(probe->mutex);
      probe->stopped_cv.wait(lock, [&] { return probe->exited != nullptr; });
      probe_exited = probe->exited;
    }
    const int code = finish(std::move(*run));
    const auto exited = std::count_if(workers.begin(), workers.end(), [](const ExitFlag& f) { return f->load(); });
    std::cout << "workers " << workers.size() << " exited " << exited << "\n";
    std::cout << "probe exited " << probe_exited->load() << std::endl;
    return code;
  }
  if (mode == "crash") std::abort();
  if (mode == "panic") isolation::panic("the helper panics after its start");
  if (mode == "end-nothing" || mode == "end-stuck") {
    std::optional<run::Stuck> stuck;
    if (mode == "end-stuck") stuck = run::Stuck{{{"watchers/signal", std::chrono::seconds(3)}}};
    run->report_end(nullptr, std::move(stuck), std::chrono::steady_clock::now() + std::chrono::seconds(5));
    return finish(std::move(*run));
  }
  if (mode == "end-panic" && argc > 3) {
    const std::string_view where = argv[3];
    panic_hook::testing::WriterGate gate;
    panic_hook::testing::WriterGate::close();
    if (where == "behind") panic_hook::report_survived_value("run_helper::Held", error::Json("held"));
    auto caught = isolation::isolate([] { isolation::panic("the helper's build panics"); });
    if (caught) return 3;
    if (!panic_hook::testing::WriterGate::wait_for_writer()) return 4;
    const error::VEYError ending = error::escalate(std::move(caught.error()));
    run->report_end(&ending, std::nullopt, std::chrono::steady_clock::now());
    panic_hook::testing::WriterGate::open();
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
