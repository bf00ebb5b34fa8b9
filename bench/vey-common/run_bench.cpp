// The cost of a run's start (a whole helper process: exec, locks, folders, hook, log, logging,
// settling) on an empty data folder and on one with 20 earlier unclean logs, and of writing one
// failure report with the ring file of a full 16 MiB ring.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/scratch.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/error/json_text.hpp"
#include "vey-common/src/failure_report/dir.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/recorder/layer.hpp"
#include "vey-common/src/runlog/header.hpp"

// Times work that mostly happens outside the benchmark's own code: a helper program is spawned and
// waited for once per iteration, or a failure report and its ring file are written to disk. Each
// benchmark first gets an emptied scratch folder named after this process, does its set-up untimed
// and removes the folder at the end. The start benchmark puts its earlier logs in place before the
// helper runs, and the report benchmark fills the ring before its loop begins.
extern char** environ;

namespace {

VEY_LOG_TARGET("run_bench");

using namespace vey_common;
namespace fs = std::filesystem;

// The same name gives the same path for the whole process, and a benchmark function can run
// several times, so the folder is emptied before it is made again.
fs::path bench_folder(const std::string& name) {
  fs::path folder = fs::temp_directory_path() / "vey-run-bench" / (name + "-" + std::to_string(::getpid()));
  vey_bench::remove_at_end(folder);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// Returns the raw wait status, not the exit code: 0 means a normal exit with code 0, an exit code
// of 1 reads as 256, and -1 means the spawn failed.
int run_helper(const std::vector<std::string>& args) {
  const std::string path = std::string(VEY_HELPER_DIR) + "/run_helper";
  // The array borrows the characters of `path` and `args`, so both must outlive the spawn call;
  // the list must end in a null pointer.
  std::vector<char*> argv = {const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Keeps the helper's standard output out of the benchmark's own report.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) return -1;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

void earlier_logs(const fs::path& data, int n) {
  fs::create_directories(data / "logs");
  for (int i = 0; i < n; ++i) {
    runlog::RunHeader header = runlog::RunHeader::this_run(runlog::role::Client{});
    // Start time and pid both move with `i`, so no two headers are alike: `i` = 3 gives
    // 1,700,000,003 seconds and pid 1003.
    header.started = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000 + i));
    header.pid = static_cast<std::uint32_t>(1000 + i);
    std::ofstream(data / "logs" / header.log_name()) << error::compact(error::json(header)) << "\n{\"event\":\"work\"}\n";
  }
}

// A whole start to a ready run, then its clean close; `earlier` unclean logs wait to be settled.
void BM_RunStart(benchmark::State& state) {
  const int earlier = static_cast<int>(state.range(0));
  const fs::path root = bench_folder("start");
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new folder each round, so no start meets the logs of the one before.
    const fs::path data = root / std::to_string(round++);
    earlier_logs(data, earlier);
    state.ResumeTiming();
    if (run_helper({"start", data.string(), "0"}) != 0) state.SkipWithError("the start failed");
  }
  fs::remove_all(root);
}
// Wall time is what counts here, as the helper's CPU time is not this process's.
BENCHMARK(BM_RunStart)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The process alone (exec and one lock), to tell the start's own work from the spawn.
void BM_HelperProcessOnly(benchmark::State& state) {
  const fs::path root = bench_folder("hold");
  for (auto _ : state) run_helper({"hold", root.string(), "0"});
  fs::remove_all(root);
}
BENCHMARK(BM_HelperProcessOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// One escalated report with the ring file of a full 16 MiB ring of the calling thread.
void BM_WriteReportWithFullRing(benchmark::State& state) {
  auto recorder = std::make_shared<recorder::Recorder>(16 << 20);
  logging::Subscriber::Builder builder;
  builder.with(std::make_unique<recorder::RecorderLayer>(recorder), &recorder::recorded);
  const auto subscriber = builder.build();
  {
    const logging::ScopedDefault scoped(*subscriber);
    const std::string text(120, 'x');
    // The text alone comes to 200,000 × 120 = 24,000,000 bytes, more than the ring's 16,777,216.
    for (int i = 0; i < 200'000; ++i) VEY_INFO("filling the ring", "i"_f = i, "text"_f = text);
  }
  const fs::path data = bench_folder("report");
  const auto dir = failure_report::FailureReportDir::open(data)->dir;
  const failure_report::FailureReport report{
      .cause = failure_report::cause::Escalated{.boundary = "vey_common::run::EndedUnasked",
                                                .error = error::Json::parse(R"({"body": "transport/receive"})"),
                                                .at = "run.cpp:1:1",
                                                .late_stuck = std::nullopt},
      .run = runlog::RunHeader::this_run(runlog::role::Client{}),
      .context = failure_report::context::Unset{},
      .backtrace = std::string(4000, 'b'),
      .log_tail = failure_report::log_tail::Lines{std::vector<std::string>(200, std::string(200, 'l'))},
      .time = std::chrono::system_clock::now(),
  };
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    const auto written = dir.write(report);
    // Both layers of the result must hold a value before `**written` may be read as the report's
    // path.
    if (!written || !written->has_value()) {
      state.SkipWithError("the report was not written");
      break;
    }
    const auto ring = dir.write_rings(**written, *recorder, std::nullopt);
    if (!ring || !ring->has_value()) {
      state.SkipWithError("the ring file was not written");
      break;
    }
    state.PauseTiming();
    // The sizes must be read before the removal, since `file_size` throws on a missing file.
    bytes += fs::file_size(**ring) + fs::file_size(**written);
    fs::remove(**ring);
    fs::remove(**written);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  fs::remove_all(data);
}
BENCHMARK(BM_WriteReportWithFullRing)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
