// A run's start and end, each in a process of its own (locks and the global logging are per
// process): locks and waits, exit codes, reports at the end, and settling what a crash left.
#include <sys/wait.h>

#include <algorithm>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vey-common/src/error/json_text.hpp"
#include "vey-common/src/parallel/cores.hpp"
#include "vey-common/src/run/run.hpp"
#include "vey-common/src/run/settle.hpp"
#include "vey-common/tests/failure_report/folder.hpp"
#include "vey-common/tests/helpers/spawn.hpp"

namespace vey_common::run {
namespace {

using namespace failure_report::testing;
using vey_common::testing::Ended;
using vey_common::testing::run_helper;
using vey_common::testing::start_helper;
using ::testing::HasSubstr;
using Json = nlohmann::json;

// A process ended by a signal has no exit code; -1 stands for it and can never equal a real one,
// which lies in 0 to 255.
int exit_code(const Ended& ended) { return WIFEXITED(ended.status) ? WEXITSTATUS(ended.status) : -1; }

// Ends a holder, which releases its lock.
void release(vey_common::testing::Running& holder) {
  ::kill(holder.pid, SIGKILL);
  // Waiting matters as much as the kill: once the process has been reaped its descriptors are
  // closed, so the lock is free when this returns.
  holder.wait();
}

// The lines of the newest run log in `data` (the one the last start wrote).
std::vector<std::string> newest_log(const fs::path& data) {
  // Takes the last name as the newest, which rests on `names_in` giving names in ascending order.
  // Log names begin with the start time, largest unit first, so the order of names is the order of
  // starts.
  std::vector<std::string> logs;
  for (const auto& name : names_in(data / "logs")) {
    // Settled logs also end in ".jsonl" and would otherwise be taken for run logs.
    if (!name.ends_with(".reported.jsonl")) logs.push_back(name);
  }
  if (logs.empty()) return {};
  std::istringstream in(read(data / "logs" / logs.back()));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<Json> reports_in(const fs::path& data) {
  std::vector<Json> values;
  // A run with nothing to report may leave no folder at all, which counts as no reports.
  if (!fs::exists(data / "reports")) return values;
  for (const auto& name : names_in(data / "reports")) {
    // Other files share the folder, such as the ".rings.bin" beside a report. A report that is not
    // valid JSON throws here and fails the test.
    if (name.ends_with(".json")) values.push_back(Json::parse(read(data / "reports" / name)));
  }
  return values;
}

TEST(RunStart, AFirstAttemptAgainstAHeldLockExits75AndLogsNothing) {
  const fs::path data = fresh_folder();
  auto holder = start_helper("run_helper", {"hold", data.string()});
  // Reading this line is the synchronisation: the helper has the lock by then, so the start below
  // is sure to meet a held one.
  ASSERT_EQ(holder.line(), "held");
  // The last argument is the longest wait in milliseconds; 0 makes it a single attempt.
  const Ended ended = run_helper("run_helper", {"start", data.string(), "0"});
  EXPECT_EQ(exit_code(ended), 75) << ended.err;
  // "waiting" without a "started" after it shows that the start was given up at the lock.
  EXPECT_EQ(ended.out, "waiting\n");
  EXPECT_EQ(ended.err, "");
  EXPECT_FALSE(fs::exists(data / "logs"));
  EXPECT_FALSE(fs::exists(data / "reports"));
  release(holder);
}

TEST(RunStart, ASuccessorWaitsForTheReleaseAndLogsHowLong) {
  const fs::path data = fresh_folder();
  auto holder = start_helper("run_helper", {"hold", data.string()});
  ASSERT_EQ(holder.line(), "held");
  // The release comes after about 2 s of these 10, which leaves some 8 s of slack for a slow
  // machine.
  auto successor = start_helper("run_helper", {"start", data.string(), "10000"});
  // This takes "waiting" out of the stream, so the rest of the output checked below is "started"
  // alone.
  ASSERT_EQ(successor.line(), "waiting");
  std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::seconds(2));
  release(holder);
  const Ended ended = successor.finish();
  ASSERT_EQ(exit_code(ended), 0) << ended.err;  // decide_exit(0) then (1) kept 0
  EXPECT_EQ(ended.out, "started\n");
  EXPECT_EQ(ended.err, "");  // the client role writes no events on standard error
  const auto lines = newest_log(data);
  // The three lines are the run header, the event about the wait and the clean-exit line.
  ASSERT_EQ(lines.size(), 3u);
  const Json event = Json::parse(lines[1]);
  EXPECT_EQ(event["fields"]["message"], std::string(kWaitedEvent));
  EXPECT_EQ(event["target"], "vey_common::run");
  const std::string waited = event["fields"]["waited"];
  // "ms" and "µs" end with "s" too, and `stod` reads only the leading number: "2013ms" would pass
  // as 2013 seconds were the unit not checked first.
  ASSERT_TRUE(waited.ends_with("s") && !waited.ends_with("ms") && !waited.ends_with("µs")) << waited;
  const double seconds = std::stod(waited);
  // The real wait is about 2 s. The lower bound allows for the time between the start of the wait
  // and the reading of "waiting", the upper one for a loaded machine.
  EXPECT_GT(seconds, 1.5);
  EXPECT_LT(seconds, 5.0);
  EXPECT_EQ(lines[2], std::string(runlog::kCleanExitLine));
}

TEST(RunStart, BothLocksShareOneDeadline) {
  const fs::path data = fresh_folder();
  const fs::path user = data / "user-lock";
  // Two separate processes hold the two locks, so that each can be released at its own moment.
  auto user_holder = start_helper("run_helper", {"hold", user.string()});
  auto data_holder = start_helper("run_helper", {"hold", data.string()});
  ASSERT_EQ(user_holder.line(), "held");
  ASSERT_EQ(data_holder.line(), "held");
  // 2 s of the 4 s go to the user lock: the data lock, free 5 s after the start began, is out of
  // reach. Separate waits would reach it (2 s + 4 s); either way the margin is a whole second.
  auto starter = start_helper("run_helper", {"start", data.string(), "4000", user.string()});
  ASSERT_EQ(starter.line(), "waiting");
  const auto began = std::chrono::steady_clock::now();
  std::this_thread::sleep_until(began + std::chrono::seconds(2));
  release(user_holder);
  // Both pauses are measured from the same `began`, so the time spent on the first release does
  // not push the second one back.
  std::this_thread::sleep_until(began + std::chrono::seconds(5));
  release(data_holder);
  const Ended ended = starter.finish();
  EXPECT_EQ(exit_code(ended), 75) << ended.err;
  // "waiting" was read above; nothing after it means the run never reached "started", although one
  // of its two locks had become free.
  EXPECT_EQ(ended.out, "");
}

TEST(WaitedText, LargestFittingUnitWithoutTrailingZeros) {
  using std::chrono::nanoseconds;
  // A value moves to the largest unit in which it is at least 1, and the fraction loses its
  // trailing zeros: 2'013'500'000 ns is 2.013500000 s and prints as "2.0135s". Zero fits no larger
  // unit and stays in nanoseconds.
  const std::pair<nanoseconds, std::string> cases[] = {
      {nanoseconds(2'000'000'000), "2s"},   {nanoseconds(2'013'500'000), "2.0135s"},
      {nanoseconds(1'250'000), "1.25ms"},   {nanoseconds(3'000), "3µs"},
      {nanoseconds(7), "7ns"},              {nanoseconds(0), "0ns"},
  };
  for (const auto& [waited, text] : cases) EXPECT_EQ(waited_text(waited), text);
}

TEST(RunEnd, NothingToReportWritesNothingAndStuckPathsOneEscalatedReport) {
  // Each half gets a folder of its own, so the report counted in the second cannot come from the
  // first.
  const fs::path quiet = fresh_folder() / "quiet";
  EXPECT_EQ(exit_code(run_helper("run_helper", {"end-nothing", quiet.string()})), 0);
  EXPECT_TRUE(reports_in(quiet).empty());

  const fs::path stuck = fresh_folder() / "stuck";
  // Stuck paths are a matter for the report; the exit code remains 0.
  EXPECT_EQ(exit_code(run_helper("run_helper", {"end-stuck", stuck.string()})), 0);
  const auto reports = reports_in(stuck);
  ASSERT_EQ(reports.size(), 1u);
  const Json& cause = reports[0]["cause"]["Escalated"];
  EXPECT_EQ(cause["boundary"], std::string(kStuckTypeName));
  // The duration is split into whole seconds and the remaining nanoseconds, so a wait of exactly 3
  // s has 0 nanos.
  EXPECT_EQ(cause["error"], Json::parse(R"({"paths": [{"path": "watchers/signal", "waited": {"nanos": 0, "secs": 3}}]})"));
  EXPECT_EQ(cause["late_stuck"], nullptr);
  EXPECT_TRUE(reports[0]["log_tail"].contains("Lines"));
  // The one report has one rings file next to it.
  EXPECT_EQ(count_ending(stuck / "reports", ".rings.bin"), 1u);
  const auto lines = newest_log(stuck);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), std::string(runlog::kCleanExitLine));
}

// A panic that ends the run while the drain gives up is reported once: by the writer where it had
// started the caught report, by the end (with the log tail) where the report was still queued.
TEST(RunEnd, APanicEndingTheRunPastTheDrainIsReportedOnce) {
  struct Case {
    const char* where;
    std::size_t caught;
    std::size_t escalated;
    std::size_t survived;
  };
  // The numbers are the expected caught, escalated and survived reports. With "started" the
  // writer's own report is the only one; with "behind" no caught report is written, and an
  // escalated and a survived one appear.
  for (const Case& c : {Case{"started", 1, 0, 0}, Case{"behind", 0, 1, 1}}) {
    SCOPED_TRACE(c.where);
    const fs::path data = fresh_folder() / c.where;
    // The panic does not show in the exit code, so the reports are the only evidence the test can
    // use.
    EXPECT_EQ(exit_code(run_helper("run_helper", {"end-panic", data.string(), c.where})), 0);
    std::size_t caught = 0, escalated = 0, survived = 0;
    for (const Json& report : reports_in(data)) {
      const Json& cause = report["cause"];
      if (cause.contains("Caught")) {
        ++caught;
        EXPECT_EQ(cause["Caught"]["error"]["message"], "the helper's build panics");
      } else if (cause.contains("Escalated")) {
        ++escalated;
        EXPECT_EQ(cause["Escalated"]["error"]["message"], "the helper's build panics");
        EXPECT_TRUE(report["log_tail"].contains("Lines"));
      } else if (cause.contains("Survived")) {
        ++survived;
      }
    }
    EXPECT_EQ(caught, c.caught);
    EXPECT_EQ(escalated, c.escalated);
    EXPECT_EQ(survived, c.survived);
    // A ".tmp" file left here would mean that a report was still half written when the process
    // ended.
    EXPECT_EQ(count_ending(data / "reports", ".tmp"), 0u);
  }
}

TEST(RunStart, OnlyServerRolesShowErrorEventsOnStandardError) {
  const fs::path client = fresh_folder() / "client";
  // The third argument is the role. The helper logs the same events in both halves, so the role is
  // what makes the difference.
  const Ended quiet = run_helper("run_helper", {"errors", client.string(), "Client"});
  EXPECT_EQ(exit_code(quiet), 0);
  EXPECT_EQ(quiet.err, "");

  const fs::path spoke = fresh_folder() / "spoke";
  const Ended shown = run_helper("run_helper", {"errors", spoke.string(), "Spoke"});
  EXPECT_EQ(exit_code(shown), 0);
  ASSERT_TRUE(shown.err.ends_with("\n")) << shown.err;
  // Just the final newline is cut off, so one found afterwards means a second line was printed.
  const std::string line = shown.err.substr(0, shown.err.size() - 1);
  EXPECT_EQ(line.find('\n'), std::string::npos) << "one line: the WARN event stays off standard error";
  EXPECT_THAT(line, ::testing::MatchesRegex(
                        R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z ERROR run_helper: an error is shown to the operator code=7)"));
  // Both events are in the run log all the same.
  const auto lines = newest_log(spoke);
  // Header, WARN, ERROR and clean exit: the role limits what standard error shows and not what the
  // log keeps.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(Json::parse(lines[1])["level"], "WARN");
  EXPECT_EQ(Json::parse(lines[2])["level"], "ERROR");
}

TEST(RunStart, StartsTheReportWriterAndTheDataParallelPoolOnce) {
  const fs::path data = fresh_folder();
  const Ended started = run_helper("run_helper", {"threads", data.string()});
  ASSERT_EQ(exit_code(started), 0) << started.err;
  std::vector<std::string> names;
  std::istringstream in(started.out);
  for (std::string name; std::getline(in, name);) names.push_back(name);
  EXPECT_THAT(names, ::testing::Contains("report-writer"));
  // Workers are recognised by their name prefix, and the count has to match exactly: a second pool
  // would double it, a missing worker lower it.
  const auto workers = std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.starts_with("parallel-"); });
  EXPECT_EQ(workers, static_cast<long>(parallel::cores()));
  EXPECT_THAT(names, ::testing::Contains("parallel-0"));

  // A pool that exists already refuses the start, which logs nothing.
  const fs::path second = fresh_folder();
  // In this mode the process already has a pool before the run starts.
  const Ended refused = run_helper("run_helper", {"pool-first", second.string()});
  EXPECT_EQ(exit_code(refused), 1);
  EXPECT_THAT(refused.err, HasSubstr(R"({"ParallelPool":{"name":"parallel","refused":"SecondParallelPool"}})"));
  EXPECT_FALSE(fs::exists(second / "logs"));
}

// The orderly end joins the threads the run started: the pool's workers and every other process
// thread (the report writer's kind) have exited once the run is closed.
TEST(RunEnd, NoThreadOfTheRunOutlivesItsClose) {
  const fs::path data = fresh_folder();
  const Ended ended = run_helper("run_helper", {"joined", data.string()});
  ASSERT_EQ(exit_code(ended), 0) << ended.err;
  // Counted in this process and compared with the helper's figures, which holds because both run
  // on the same machine.
  const auto workers = parallel::cores();
  // The closing newline is part of the match: with 1 worker, "exited 1" would otherwise also be
  // found in "exited 16".
  EXPECT_THAT(ended.out, HasSubstr("workers " + std::to_string(workers) + " exited " + std::to_string(workers) + "\n"));
  EXPECT_THAT(ended.out, HasSubstr("probe exited 1\n"));
}

TEST(RunEnd, AFailedCloseSaysSoOnStandardError) {
  const fs::path data = fresh_folder();
  const Ended ended = run_helper("run_helper", {"close-fails", data.string()});
  // A log that cannot be closed leaves the decided exit code alone; the message on standard error
  // is the only sign checked here.
  EXPECT_EQ(exit_code(ended), 0);
  EXPECT_THAT(ended.err, HasSubstr("vey: the log was not closed cleanly: {\""));
  EXPECT_THAT(ended.err, HasSubstr("\"op\":\"Rename\""));
}

TEST(RunSettle, TheNextStartSettlesACrashOrAnUncaughtPanicOnce) {
  for (const char* mode : {"crash", "panic"}) {
    SCOPED_TRACE(mode);
    const fs::path data = fresh_folder() / mode;
    const Ended crashed = run_helper("run_helper", {mode, data.string()});
    // Both modes must die from a signal; a normal exit could have closed the log cleanly and left
    // nothing to settle.
    ASSERT_TRUE(WIFSIGNALED(crashed.status));
    // The same checks run after each of two starts. The first settles the dead run; the second
    // must find it settled and add neither a report nor a renamed log.
    for (int start = 0; start < 2; ++start) {
      ASSERT_EQ(exit_code(run_helper("run_helper", {"start", data.string(), "0"})), 0);
      const auto reports = reports_in(data);
      ASSERT_EQ(reports.size(), 1u);
      const Json& report = reports[0];
      if (std::string(mode) == "crash") {
        // A plain crash leaves only the missing clean-exit line to go by, whereas a panic leaves a
        // cause of its own.
        EXPECT_EQ(report["cause"], "UncleanExit");
        EXPECT_EQ(report["context"], "DeadRun");
      } else {
        EXPECT_TRUE(report["cause"].contains("Panic"));
      }
      EXPECT_TRUE(report["log_tail"].contains("Lines")) << report["log_tail"];
      // Settling renames the dead run's log, which is what keeps the next start from reporting it
      // again.
      EXPECT_EQ(count_ending(data / "logs", ".reported.jsonl"), 1u);
    }
  }
}

// Writes `n` unclean logs of earlier runs (a header and one line each), oldest first.
std::vector<fs::path> unclean_logs(const fs::path& data, int n) {
  fs::create_directories(data / "logs");
  std::vector<fs::path> logs;
  for (int i = 0; i < n; ++i) {
    runlog::RunHeader header = runlog::RunHeader::this_run(runlog::role::Client{});
    // One second apart, so the names sort in the order of `i`. The first is 2023-11-14T22-13-20,
    // and log 90 is a minute and a half later, at 22-14-50.
    header.started = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000 + i));
    header.pid = static_cast<std::uint32_t>(1000 + i);
    logs.push_back(data / "logs" / header.log_name());
    // No clean-exit line follows, and that absence is what makes the log unclean.
    put(logs.back(), error::compact(error::json(header)) + "\n{\"event\":\"work\"}\n");
  }
  return logs;
}

TEST(RunSettle, AStartScansOnlyTheNewestLogsAndSkipsAnUnreadableOne) {
  const fs::path data = fresh_folder();
  const auto logs = unclean_logs(data, 100);
  // It has the same time as log 90, whose process id is 1090, so it sorts right beside that one
  // and well inside the newest 32.
  const fs::path unreadable = data / "logs" / "2023-11-14T22-14-50-000000000Z-1.jsonl";  // among the newest
  // A folder under a log's name can be listed but not read as a file.
  fs::create_directories(unreadable);
  ASSERT_EQ(exit_code(run_helper("run_helper", {"start", data.string(), "0"})), 0);

  // The newest 32 candidates are the unreadable one and the 31 newest logs.
  EXPECT_EQ(count_ending(data / "reports", "-0-unclean-exit.json"), 31u);
  // Logs 69 to 99 are the 31 that were settled and so lost their old names. Logs 0 to 68 lie
  // beyond the bound and stay untouched.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(fs::exists(logs[i]), i < 69) << i;
  int warnings = 0;
  for (const std::string& line : newest_log(data)) {
    if (line.find(std::string(kLogNotReadWarning)) != std::string::npos) {
      ++warnings;
      // A JSON value goes into a log field as its compact text.
      const Json error = Json::parse(Json::parse(line)["fields"]["error"].get<std::string>());
      EXPECT_EQ(error["op"], "Read");
      EXPECT_EQ(error["path"], unreadable.string());
    }
  }
  EXPECT_EQ(warnings, 1);
}

TEST(RunSettle, ALogWithoutAHeaderIsSkippedWithTheRunLogsWarningAndKept) {
  const fs::path data = fresh_folder();
  const auto logs = unclean_logs(data, 2);
  // Half a second after the first log and half a second before the second, so both neighbours
  // being settled shows that the scan goes on past the bad one.
  const fs::path headless = data / "logs" / "2023-11-14T22-13-20-500000000Z-7.jsonl";  // between the two
  put(headless, "not a header\n{\"event\":\"work\"}\n");
  ASSERT_EQ(exit_code(run_helper("run_helper", {"start", data.string(), "0"})), 0);

  EXPECT_EQ(count_ending(data / "reports", "-0-unclean-exit.json"), 2u);
  for (const fs::path& log : logs) EXPECT_FALSE(fs::exists(log));
  // Neither renamed nor changed: without a header there is no run to report.
  EXPECT_EQ(read(headless), "not a header\n{\"event\":\"work\"}\n");
  std::vector<Json> warnings;
  for (const std::string& line : newest_log(data)) {
    if (line.find(std::string(runlog::kNoHeaderWarning)) != std::string::npos) warnings.push_back(Json::parse(line));
  }
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0]["level"], "WARN");
  EXPECT_EQ(warnings[0]["target"], "vey_common::runlog");
  EXPECT_EQ(warnings[0]["fields"]["log"], headless.string());
}

TEST(RunSettle, AFullReportsFolderLeavesEveryLogAndStillStarts) {
  const fs::path data = fresh_folder();
  const auto logs = unclean_logs(data, 100);
  // Older than all of them: only a scan past the bound would try it and warn.
  const fs::path oldest = data / "logs" / "2023-11-14T00-00-00-000000000Z-1.jsonl";
  fs::create_directories(oldest);
  fs::create_directories(data / "reports");
  // These 32 files fill the folder. Their content is irrelevant, as nothing here parses them.
  for (int i = 0; i < 32; ++i) put(data / "reports" / ("full-" + std::to_string(i) + ".json"), "{}");
  // The second start shows that the first one changed nothing: the logs wait under their old names
  // and the folder still holds 32 files.
  for (int start = 0; start < 2; ++start) {
    ASSERT_EQ(exit_code(run_helper("run_helper", {"start", data.string(), "0"})), 0);
    for (const fs::path& log : logs) EXPECT_TRUE(fs::exists(log));
    EXPECT_EQ(names_in(data / "reports").size(), 32u);
    for (const std::string& line : newest_log(data)) {
      EXPECT_EQ(line.find(std::string(kLogNotReadWarning)), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace vey_common::run
