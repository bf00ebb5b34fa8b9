// A panic outside every boundary leaves one "panic" report and ends the process by SIGABRT.
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include <nlohmann/json.hpp>

#include "vey-common/tests/failure_report/folder.hpp"
#include "vey-common/tests/helpers/spawn.hpp"

namespace {

using namespace vey_common::failure_report::testing;
using Json = nlohmann::json;

TEST(UncaughtReport, ListsTheThreadsEarlierCapturesThenAborts) {
  const struct {
    const char* mode;
    std::vector<std::string> messages;  // the thread's captures, oldest first, the fatal one last
  } cases[] = {
      // Captures of other threads stay out of the report.
      {"uncaught", {"first on main", "second on main", "uncaught on main"}},
      // A panic in a destructor while a boundary's panic unwinds cannot unwind itself: it ends the
      // process although it was raised inside the boundary.
      {"destructor", {"inside a boundary", "while cleaning up"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const fs::path data = fresh_folder();
    const auto ended = vey_common::testing::run_helper("reports_helper", {c.mode, data.string()});
    ASSERT_TRUE(WIFSIGNALED(ended.status)) << ended.err;
    EXPECT_EQ(WTERMSIG(ended.status), SIGABRT);
    EXPECT_EQ(ended.err, "");  // the report replaces the default panic message

    std::vector<std::string> reports;
    for (const auto& name : names_in(data / "reports")) {
      if (name.ends_with(".json")) reports.push_back(name);
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], ::testing::EndsWith("-1-panic.json"));
    const Json report = Json::parse(read(data / "reports" / reports[0]));
    EXPECT_EQ(report["log_tail"], "Aborted");
    // The adapter set before the hook was installed is not kept.
    EXPECT_EQ(report["context"], Json::parse(R"({"Taken": {"adapter": null, "session": null, "settings": null}})"));
    std::vector<std::string> messages;
    for (const Json& p : report["cause"]["Panic"]["panicked"]) {
      messages.push_back(p["message"]);
      EXPECT_EQ(p["capture"]["Ok"]["thread"], "main");
    }
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(count_ending(data / "reports", ".rings.bin"), 1u);
  }
}

}  // namespace
