// A process that dies at any step of writing or settling a report leaves nothing that the next
// start cannot finish: each case ends with exactly one report, and settling again adds nothing.
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "vey-common/src/error/json_text.hpp"
#include "vey-common/src/failure_report/dir.hpp"
#include "vey-common/tests/failure_report/folder.hpp"
#include "vey-common/tests/helpers/spawn.hpp"

namespace vey_common::failure_report {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The ASSERT returns from this helper only, so the calling test goes on after it fails. The early
// return also keeps WTERMSIG away from a status that holds no signal.
void expect_aborted(const vey_common::testing::Ended& ended) {
  ASSERT_TRUE(WIFSIGNALED(ended.status)) << ended.err;
  EXPECT_EQ(WTERMSIG(ended.status), SIGABRT);
}

TEST(ReportCrash, AWriteCutShortIsFinishedOrRemovedByTheNextOpen) {
  struct Case {
    const char* mode;
    std::size_t reports_after_open;
  };
  // A process that dies just after creating its temporary file leaves nothing to publish, so open
  // removes the file and 0 reports remain. One that dies after writing leaves complete bytes,
  // which open publishes, giving 1.
  for (const Case c : {Case{"crash-at-created", 0}, Case{"crash-at-written", 1}}) {
    SCOPED_TRACE(c.mode);
    const fs::path data = fresh_folder();
    expect_aborted(vey_common::testing::run_helper("reports_helper", {c.mode, data.string()}));
    // Shows that the child really died between creating and publishing; without a leftover file
    // the checks after open would say nothing about recovery.
    EXPECT_EQ(count_ending(data / "reports", ".tmp"), 1u);
    const auto opened = FailureReportDir::open(data);
    ASSERT_TRUE(opened.has_value());
    EXPECT_THAT(opened->stale, IsEmpty());
    EXPECT_EQ(count_ending(data / "reports", ".tmp"), 0u);
    EXPECT_EQ(count_ending(data / "reports", "-1-panic.json"), c.reports_after_open);
  }
}

// Counts the calls but leaves the log in place, so a second settle meets the same run again.
struct Counting {
  int calls = 0;
  std::expected<void, FileError> operator()(const fs::path&) {
    ++calls;
    return {};
  }
};

TEST(ReportCrash, SettlingCutShortIsFinishedOnceByTheNextStart) {
  for (const char* mode : {"crash-at-replaced", "crash-at-mark"}) {
    SCOPED_TRACE(mode);
    const fs::path data = fresh_folder();
    const FailureReportDir dir = FailureReportDir::open(data)->dir;
    runlog::RunHeader header = runlog::RunHeader::this_run(runlog::role::Client{});
    // A pid other than the test's own makes the header describe another process, as an earlier run
    // would.
    header.pid = 4242;
    fs::create_directories(data / "logs");
    const fs::path log = data / "logs" / header.log_name();
    // The log opens with the header as a single line of JSON, followed by the two lines that the
    // settled report has to carry.
    put(log, error::compact(error::json(header)) + "\nline 1\nline 2\n");
    const auto panic = dir.write(FailureReport{.cause = cause::Panic{},
                                               .run = header,
                                               .context = context::Unset{},
                                               .backtrace = std::nullopt,
                                               .log_tail = log_tail::Aborted{},
                                               .time = std::chrono::system_clock::now()});
    // The result is an optional inside an expected: the first test rules out an error, the second
    // a write that was refused.
    ASSERT_TRUE(panic && panic->has_value());

    expect_aborted(vey_common::testing::run_helper("reports_helper", {mode, data.string(), log.string()}));

    const FailureReportDir next = FailureReportDir::open(data)->dir;
    const EarlierRun run{log, header, {"line 1", "line 2"}};
    // The first round finishes what the child left undone. The second starts from a finished
    // report and must return the same path and content without adding a file.
    for (int round = 0; round < 2; ++round) {
      Counting mark;
      // std::ref makes settle call this very object; calls on a copy would leave the count here at
      // 0.
      const auto settled = next.settle(run, std::ref(mark));
      ASSERT_TRUE(settled.has_value());
      EXPECT_EQ(*settled, **panic);
      EXPECT_EQ(mark.calls, 1);
      EXPECT_THAT(names_in(data / "reports"), ElementsAre((*panic)->filename().string()));
      EXPECT_EQ(Json::parse(read(**panic))["log_tail"], Json::parse(R"({"Lines": ["line 1", "line 2"]})"));
    }
  }
}

}  // namespace
}  // namespace vey_common::failure_report
