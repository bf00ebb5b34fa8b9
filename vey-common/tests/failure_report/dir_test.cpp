// The reports folder: names, sequence, caps, publication, recovery at open and settling.
#include "vey-common/src/failure_report/dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "vey-common/tests/failure_report/folder.hpp"

namespace vey_common::failure_report {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using std::chrono::system_clock;

// Builds a time from seconds and nanoseconds since the epoch. The sum is in nanoseconds, and the
// cast is needed because it does not convert implicitly to a clock with a coarser tick.
system_clock::time_point at(std::int64_t secs, std::int64_t nanos) {
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
      std::chrono::seconds(secs) + std::chrono::nanoseconds(nanos)));
}

// Fixes the start time and the pid, which tell one run from another in the settling tests and
// reappear in the name of an unclean-exit report.
runlog::RunHeader header_started(system_clock::time_point started, std::uint32_t pid) {
  runlog::RunHeader header = runlog::RunHeader::this_run(runlog::role::Client{});
  header.started = started;
  header.pid = pid;
  return header;
}

// Fills in the fields that the tests do not vary. The tail defaults to NotRead; the settling test
// passes Aborted, the state that settle later replaces with the last log lines.
FailureReport report_of(Cause cause, runlog::RunHeader header, LogTail tail = log_tail::NotRead{}) {
  return FailureReport{.cause = std::move(cause),
                       .run = std::move(header),
                       .context = context::Unset{},
                       .backtrace = std::nullopt,
                       .log_tail = std::move(tail),
                       .time = system_clock::now()};
}

FailureReport caught_report() {
  return report_of(cause::Caught{isolation::Panicked{.message = "boom", .capture = std::unexpected(isolation::NoMatch{})}},
                   runlog::RunHeader::this_run(runlog::role::Client{}));
}

FailureReportDir opened(const fs::path& data) {
  auto dir = FailureReportDir::open(data);
  EXPECT_TRUE(dir.has_value());
  EXPECT_THAT(dir->stale, IsEmpty());
  return dir->dir;
}

TEST(FailureReportName, TimePidSequenceAndKind) {
  const auto t = at(1'796'911'425, 123'456'789);  // 2026-12-10T14:03:45.123456789Z
  struct Case {
    system_clock::time_point time;
    Cause cause;
    std::uint32_t sequence;
    std::string name;
  };
  // The time is written in fixed width with hyphens for the colons and the decimal point, so names
  // sort by time as plain text. The last row shows a time before 1970 being clamped to the epoch.
  const Case cases[] = {
      {t, cause::Caught{}, 1, "2026-12-10T14-03-45-123456789Z-4242-1-caught.json"},
      {t, cause::Panic{}, 2, "2026-12-10T14-03-45-123456789Z-4242-2-panic.json"},
      {t, cause::Escalated{}, 3, "2026-12-10T14-03-45-123456789Z-4242-3-escalated.json"},
      {t, cause::Survived{}, 4, "2026-12-10T14-03-45-123456789Z-4242-4-survived.json"},
      {t, cause::UncleanExit{}, 0, "2026-12-10T14-03-45-123456789Z-4242-0-unclean-exit.json"},
      {t, cause::Refused{}, 5, "2026-12-10T14-03-45-123456789Z-4242-5-refused.json"},
      {at(-5, 0), cause::Caught{}, 1, "1970-01-01T00-00-00-000000000Z-4242-1-caught.json"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_report_name(c.time, 4242, c.sequence, c.cause), c.name);
}

TEST(FailureReportDir, NumbersReportsFromOneAndWritesPrettySortedJson) {
  const fs::path data = fresh_folder();
  const FailureReportDir dir = opened(data);
  const FailureReportDir copy = dir;  // copies share the counter
  const auto first = dir.write(caught_report());
  const auto second = copy.write(caught_report());
  ASSERT_TRUE(first && first->has_value());
  ASSERT_TRUE(second && second->has_value());
  // The two groups capture the pid and the sequence number; the nine digits before the Z are the
  // nanoseconds, padded with zeros.
  const std::regex name(R"(^\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2}-\d{9}Z-(\d+)-(\d+)-caught\.json$)");
  std::smatch m;
  const std::string first_name = (*first)->filename().string();
  ASSERT_TRUE(std::regex_match(first_name, m, name)) << first_name;
  EXPECT_EQ(m[1].str(), std::to_string(::getpid()));
  EXPECT_EQ(m[2].str(), "1");
  EXPECT_THAT((*second)->filename().string(), ::testing::HasSubstr("-2-caught.json"));
  EXPECT_EQ(count_ending(data / "reports", ".tmp"), 0u);

  const std::string text = read(**first);
  const Json value = Json::parse(text);
  std::vector<std::string> keys;
  for (const auto& [key, member] : value.items()) keys.push_back(key);
  EXPECT_THAT(keys, ElementsAre("backtrace", "cause", "context", "log_tail", "run", "time"));
  // Indentation and the missing final newline exist only in the raw text, so both are checked
  // there and not on the parsed value.
  EXPECT_THAT(text, ::testing::StartsWith("{\n  \"backtrace\": null,\n  \"cause\": {\n    \"Caught\": {"));
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(value["log_tail"], "NotRead");
  EXPECT_EQ(value["context"], "Unset");
  EXPECT_EQ(value["cause"]["Caught"]["error"]["message"], "boom");
}

TEST(FailureReportDir, AFullFolderWritesNothingAndKeepsTheCounter) {
  const fs::path data = fresh_folder();
  const FailureReportDir dir = opened(data);
  // These 31 reports and the unfinished one below reach the limit of 32, so the next write is
  // refused. A refusal is an empty optional and not an error.
  for (int i = 0; i < 31; ++i) put(data / "reports" / ("r" + std::to_string(i) + ".json"), "{}");
  put(data / "reports" / "x.json.tmp", "{");  // counts too: a report under construction
  const auto written = dir.write(caught_report());
  ASSERT_TRUE(written.has_value());
  EXPECT_FALSE(written->has_value());
  // A refused write uses up no number: the next report to be written would still be number 1.
  EXPECT_EQ(dir.next_sequence(), 1u);
  EXPECT_EQ(names_in(data / "reports").size(), 32u);
}

TEST(FailureReportDir, RingFilesStopAtFourCountingUnfinishedOnes) {
  const fs::path data = fresh_folder();
  const FailureReportDir dir = opened(data);
  recorder::Recorder recorder(4096);
  const auto report = dir.write(caught_report());
  ASSERT_TRUE(report && report->has_value());
  const auto ring = dir.write_rings(**report, recorder, std::nullopt);
  ASSERT_TRUE(ring && ring->has_value());
  std::string stem = (*report)->filename().string();
  // Drops the five characters of .json, since a ring file shares the name of its report up to the
  // ending.
  stem.resize(stem.size() - 5);
  EXPECT_EQ((*ring)->filename().string(), stem + ".rings.bin");
  EXPECT_EQ(read(**ring).substr(0, 8), "DUDEVIVE");

  // Together with the ring file written above, these make three finished files and one .part,
  // which reaches the limit of four. The count at the end is 3 because the .part file has a
  // different ending.
  put(data / "reports" / "a.rings.bin", "");
  put(data / "reports" / "c.rings.bin", "");
  put(data / "reports" / "b.rings.bin.part", "");  // left by a crash, until the next open
  const auto refused = dir.write_rings(**report, recorder, std::nullopt);
  ASSERT_TRUE(refused.has_value());
  EXPECT_FALSE(refused->has_value());
  EXPECT_EQ(count_ending(data / "reports", ".rings.bin"), 3u);
}

TEST(FailureReportDir, OpenPublishesCompleteTempsAndDeletesUnfinishedFiles) {
  const fs::path data = fresh_folder();
  const fs::path reports = data / "reports";
  // Recovery happens inside open and works on what it finds there, so the folder has to be made
  // and filled before the call.
  fs::create_directories(reports);
  // This one parses and has both a cause and a run, so it is published: it loses the .tmp ending
  // and keeps its bytes.
  put(reports / "a-1-caught.json.tmp", R"({"cause": "UncleanExit", "run": {}})");
  put(reports / "b-2-caught.json.tmp", R"({"cause": "UncleanExit", "run": {)");  // cut short
  put(reports / "c-3-caught.json.tmp", R"({"cause": "UncleanExit"})");          // no run
  put(reports / "d-4-caught.rings.bin.part", "DUDE");
  put(reports / "notes.txt", "kept");
  put(reports / "e-5-caught.json", "not even JSON");  // published reports are never touched
  const auto dir = FailureReportDir::open(data);
  ASSERT_TRUE(dir.has_value());
  EXPECT_THAT(dir->stale, IsEmpty());
  // Three of the six files remain: the first is published, the finished report and the notes stay,
  // and the two unusable temporaries and the partial ring file are gone.
  EXPECT_THAT(names_in(reports), ElementsAre("a-1-caught.json", "e-5-caught.json", "notes.txt"));
  EXPECT_EQ(read(reports / "a-1-caught.json"), R"({"cause": "UncleanExit", "run": {}})");
}

TEST(FailureReportDir, OpenFailsOnlyWhenTheFolderCannotBeMade) {
  const fs::path data = fresh_folder();
  // A regular file that already has the folder's name makes creating the directory fail, and the
  // error names that step.
  put(data / "reports", "a file where the folder belongs");
  const auto dir = FailureReportDir::open(data);
  ASSERT_FALSE(dir.has_value());
  EXPECT_EQ(dir.error().op, error::FileOp::CreateDir);
}

// An earlier run: its log, header and last lines.
struct Earlier {
  fs::path log;
  EarlierRun run;
};

Earlier earlier_run(const fs::path& data, std::uint32_t pid) {
  fs::create_directories(data / "logs");
  // 1,797,000,000 seconds and 5 nanoseconds come back in the unclean-exit report's name as
  // 2026-12-11T14-40-00-000000005Z.
  const auto header = header_started(at(1'797'000'000, 5), pid);
  const fs::path log = data / "logs" / header.log_name();
  put(log, "header\n");
  return Earlier{log, EarlierRun{log, header, {"line 1", "line 2"}}};
}

// Marks like the run log does; counts calls.
struct Marker {
  int calls = 0;
  bool fail = false;
  std::expected<void, FileError> operator()(const fs::path& log) {
    ++calls;
    // A failed marking leaves the log under its old name, so the same run can be settled again.
    if (fail) return std::unexpected(FileError{log, error::FileOp::Rename, error::IoFailure::os(EACCES)});
    fs::rename(log, fs::path(log).concat(".reported"));
    return {};
  }
};

TEST(FailureReportDir, SettleCompletesAnAbortedPanicReportOfTheRun) {
  const fs::path data = fresh_folder();
  const FailureReportDir dir = opened(data);
  const Earlier earlier = earlier_run(data, 77);
  const auto panic = dir.write(report_of(cause::Panic{}, earlier.run.header, log_tail::Aborted{}));
  // This report is also a panic with an Aborted tail, but its run has another start time and pid.
  // It shows that settle matches the run and does not just take an unfinished report it happens to
  // find.
  const auto other_run = dir.write(report_of(cause::Panic{}, header_started(at(5, 0), 78), log_tail::Aborted{}));
  ASSERT_TRUE(panic && panic->has_value() && other_run && other_run->has_value());

  Marker mark;
  const auto settled = dir.settle(earlier.run, std::ref(mark));
  ASSERT_TRUE(settled.has_value());
  // The panic report already explains how the run ended, so settle completes it under its own
  // path. No unclean-exit report is added, and the folder still holds two.
  EXPECT_EQ(*settled, **panic);
  EXPECT_EQ(mark.calls, 1);
  EXPECT_EQ(Json::parse(read(**panic))["log_tail"], Json::parse(R"({"Lines": ["line 1", "line 2"]})"));
  EXPECT_EQ(Json::parse(read(**other_run))["log_tail"], "Aborted");  // another run's report stays
  EXPECT_EQ(count_ending(data / "reports", ".json"), 2u);
  EXPECT_EQ(count_ending(data / "reports", ".tmp"), 0u);
}

TEST(FailureReportDir, SettleWritesOneUncleanExitReportEvenWhenMarkingFailedBefore) {
  const fs::path data = fresh_folder();
  const FailureReportDir dir = opened(data);
  const Earlier earlier = earlier_run(data, 77);
  ASSERT_TRUE(dir.write(report_of(cause::Caught{}, earlier.run.header)).has_value());  // explains no end

  Marker failing{.fail = true};
  // The report is written before the log is marked, so this attempt returns the Rename error and
  // still leaves a report on disk. In the opposite order, a crash between the steps could leave a
  // marked log without a report.
  const auto first = dir.settle(earlier.run, std::ref(failing));
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().op, error::FileOp::Rename);
  const auto names = names_in(data / "reports");
  // The name depends only on the run: its start time, its pid and the sequence number 0. With no
  // current time or counter in it, a repeated attempt arrives at the same file instead of adding
  // another.
  const std::string expected_name = "2026-12-11T14-40-00-000000005Z-77-0-unclean-exit.json";
  ASSERT_THAT(names, ::testing::Contains(expected_name));
  const std::string text = read(data / "reports" / expected_name);

  Marker mark;
  const auto second = dir.settle(earlier.run, std::ref(mark));
  ASSERT_TRUE(second && second->has_value());
  EXPECT_EQ((*second)->filename().string(), expected_name);
  EXPECT_EQ(names_in(data / "reports"), names);  // nothing new
  EXPECT_EQ(read(data / "reports" / expected_name), text);
  EXPECT_EQ(mark.calls, 1);

  const Json value = Json::parse(text);
  EXPECT_EQ(value["cause"], "UncleanExit");
  EXPECT_EQ(value["context"], "DeadRun");
  EXPECT_EQ(value["log_tail"], Json::parse(R"({"Lines": ["line 1", "line 2"]})"));
  // The report's time is the start of the dead run and not the moment of settling, which keeps the
  // content the same from one attempt to the next.
  EXPECT_EQ(value["time"], Json::parse(R"({"nanos_since_epoch": 5, "secs_since_epoch": 1797000000})"));
}

TEST(FailureReportDir, SettleLeavesTheRunForLaterWhenTheFolderIsFull) {
  const fs::path data = fresh_folder();
  const FailureReportDir dir = opened(data);
  const Earlier earlier = earlier_run(data, 77);
  // 32 reports fill the folder, and this run has none of its own that could be completed, so
  // settling would need a new file.
  for (int i = 0; i < 32; ++i) put(data / "reports" / ("r" + std::to_string(i) + ".json"), "{}");
  Marker mark;
  const auto settled = dir.settle(earlier.run, std::ref(mark));
  ASSERT_TRUE(settled.has_value());
  EXPECT_FALSE(settled->has_value());
  // Marking now would lose the run, because its log would count as reported with no report to show
  // for it. Left unmarked, it can be settled by a later start once there is room.
  EXPECT_EQ(mark.calls, 0);
  EXPECT_TRUE(fs::exists(earlier.log));
}

}  // namespace
}  // namespace vey_common::failure_report
