// Relaunch as processes: a program whose window app panics at every build starts attempt 2, then
// 3, which exits with the error-exit notice. Each successor gets exactly its arguments and no
// descriptor above standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vey-client/tests/program/process.hpp"
#include "vey-client/tests/program/display/x11.hpp"

namespace vey_client::testing {
namespace {

using nlohmann::json;

std::vector<json> lines_of(const fs::path& file) {
  std::vector<json> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(json::parse(line));
  }
  return out;
}

// A hard-linked copy of the helper in a folder of its own: its path is the successors' program.
class HelperCopy {
 public:
  explicit HelperCopy(const std::string& name) : dir_(scratch() / name) {
    fs::create_directories(dir_);
    fs::create_hard_link(vey_common::testing::test_path("VEY_RELAUNCH_HELPER"), program());
  }
  ~HelperCopy() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  [[nodiscard]] fs::path program() const { return dir_ / "relaunch-helper"; }
  [[nodiscard]] fs::path data() const { return dir_ / "data"; }
  [[nodiscard]] fs::path entries() const { return dir_ / "entries.jsonl"; }

 private:
  fs::path dir_;
};

std::string all_files(const fs::path& dir) {
  std::string out;
  if (!fs::exists(dir)) return out;
  for (const auto& entry : fs::directory_iterator(dir)) out += read_file(entry.path()) + "\n";
  return out;
}

// FIXME: failed once (17.8 s, its message not kept) in a whole run of its program beside the
// display tests, once the GPU instance was made ahead on a thread of its own; 8 runs of 8 on two
// cores of a loaded machine passed since. (Four reports where three are wanted, seen once at a
// load over 40, was the end filing a panic again that the writer had not yet published: mended in
// Run::report_end, RunEnd.APanicEndingTheRunPastTheDrainIsReportedOnce.)
TEST(Relaunch, APanicAtBuildStartsAttempts2And3ThenExitsWithTheErrorExit) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  const HelperCopy helper("relaunch-chain");
  const auto env = Environment::of_test().with("VEY_TEST_ENTRIES", helper.entries()).with("VEY_TEST_LEAK_FD", "1");
  // Standard output and error reach their end once the last successor ended: all three share them.
  const Ended ended = run_program(helper.program(), {"--data-dir", helper.data()}, env);
  EXPECT_EQ(ended.exit_code(), 1);
  EXPECT_EQ(ended.err, kErrorExitText) << "only the last attempt shows a notice";

  const auto lines = lines_of(helper.entries());
  std::vector<json> entries;
  std::map<int, int> exits;
  for (const auto& line : lines) {
    if (line.contains("exit")) {
      exits[line["pid"]] = line["exit"];
    } else {
      entries.push_back(line);
    }
  }
  const std::string program = helper.program().native();
  const std::string data = helper.data().native();
  ASSERT_EQ(entries.size(), 3u) << read_file(helper.entries());
  EXPECT_EQ(entries[0]["cmdline"], json({program, "--data-dir", data}));
  EXPECT_EQ(entries[1]["cmdline"], json({program, "--data-dir", data, "--attempt", "2", "--foreground"}));
  EXPECT_EQ(entries[2]["cmdline"], json({program, "--data-dir", data, "--attempt", "3", "--foreground"}));
  // Each predecessor raised its soft limit to the hard one and held a descriptor without
  // close-on-exec at the top of it.
  EXPECT_EQ(entries[1]["fds"], json({0, 1, 2}));
  EXPECT_EQ(entries[2]["fds"], json({0, 1, 2}));
  for (const auto& e : entries) EXPECT_EQ(exits[e["pid"].get<int>()], 1) << e;

  std::vector<json> started;
  for (const auto& entry : fs::directory_iterator(helper.data() / "logs")) {
    for (const auto& line : lines_of(entry.path())) {
      if (line.contains("fields") && line["fields"].value("message", "") == "the successor started") {
        started.push_back(line["fields"]);
      }
    }
  }
  ASSERT_EQ(started.size(), 2u);
  std::sort(started.begin(), started.end(), [](const json& a, const json& b) { return a["attempt"] < b["attempt"]; });
  EXPECT_EQ(started[0]["pid"], entries[1]["pid"]);
  EXPECT_EQ(started[0]["attempt"], 2);
  EXPECT_EQ(started[1]["pid"], entries[2]["pid"]);
  EXPECT_EQ(started[1]["attempt"], 3);
  EXPECT_NE(all_files(helper.data() / "reports").find("the helper's build panics"), std::string::npos);
  // Each of the three runs leaves one report of its panic: the one filed where it was caught.
  std::vector<json> reports;
  for (const auto& entry : fs::directory_iterator(helper.data() / "reports")) {
    if (entry.path().extension() == ".json") reports.push_back(json::parse(read_file(entry.path())));
  }
  ASSERT_EQ(reports.size(), 3u) << json(reports).dump();
  for (const auto& report : reports) {
    EXPECT_TRUE(report["cause"].contains("Caught")) << report.dump();
    EXPECT_NE(report["log_tail"].dump().find("a bug of ours ends the run"), std::string::npos) << report.dump();
  }
}

TEST(Relaunch, ASuccessorThatCannotStartIsLoggedInTheRunsOneReportAndTheErrorExit) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  const HelperCopy helper("relaunch-unlinked");
  const auto env = Environment::of_test().with("VEY_TEST_ENTRIES", helper.entries()).with("VEY_TEST_UNLINK_SELF", "1");
  const Ended ended = run_program(helper.program(), {"--data-dir", helper.data()}, env);
  EXPECT_EQ(ended.exit_code(), 1);
  EXPECT_EQ(ended.err, kErrorExitText);
  std::size_t entries = 0;
  for (const auto& line : lines_of(helper.entries())) entries += line.contains("cmdline") ? 1 : 0;
  EXPECT_EQ(entries, 1u) << "no successor ran";

  // The run's one report: the panic's, filed where it was caught and completed by the end with a
  // log tail that tells of the refused start.
  std::vector<json> reports;
  for (const auto& entry : fs::directory_iterator(helper.data() / "reports")) {
    if (entry.path().extension() != ".json") continue;
    reports.push_back(json::parse(read_file(entry.path())));
  }
  ASSERT_EQ(reports.size(), 1u) << json(reports).dump();
  EXPECT_TRUE(reports[0]["cause"].contains("Caught")) << reports[0].dump();
  const std::string cause = reports[0]["cause"].dump();
  EXPECT_NE(cause.find("the helper's build panics"), std::string::npos) << cause;
  const std::string tail = reports[0]["log_tail"].dump();
  EXPECT_NE(tail.find("the successor could not start"), std::string::npos) << tail;
  EXPECT_NE(tail.find("Spawn"), std::string::npos) << tail;
}

}  // namespace
}  // namespace vey_client::testing
