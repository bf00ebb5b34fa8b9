// The client program as the player's system starts it: exit codes, standard error byte for byte,
// the locks, and what is (not) written before a run exists.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "vey-client/tests/program/process.hpp"

namespace vey_client::testing {
namespace {

using namespace std::chrono_literals;

// Compared as a whole after the line that names the argument, so the brackets, spaces and closing
// newline all count; a change to the program's options has to be made here too.
const std::string kUsageLine =
    "usage: vey-client [--data-dir <path>] [--attempt <n> [--foreground] [--after-device-lost]]\n";
const std::string kNoHome = "The game can't find your home folder.\n";
const std::string kErrorExit =
    "Something unexpected happened, and the game had to close. A report goes out the next time you start the "
    "game.\n";
// This and the notices above are matched against the whole of standard error, so one stray line
// from a library fails the test as surely as a changed word.
const std::string kNoGraphics = "The game found no display or graphics device it can draw with.\n";

// Every path under `root`, to show that nothing was written.
std::set<fs::path> tree(const fs::path& root) {
  std::set<fs::path> paths;
  // The iterator throws when `root` does not exist, so callers make the folder first. `root`
  // itself is not in the set: an untouched folder gives an empty one.
  for (const auto& entry : fs::recursive_directory_iterator(root)) paths.insert(entry.path());
  return paths;
}

// Each test passes a name of its own: create_directories accepts a folder that is already there
// and keeps its contents.
fs::path fresh_folder(const std::string& name) {
  const fs::path folder = scratch() / name;
  fs::create_directories(folder);
  return folder;
}

// The one run log of a data folder, as lines.
std::vector<std::string> run_log(const fs::path& data) {
  std::vector<std::string> lines;
  std::vector<fs::path> logs;
  for (const auto& entry : fs::directory_iterator(data / "logs")) logs.push_back(entry.path());
  // The expectation only records a failure and goes on, so the empty case needs its own return
  // before `logs.front()`.
  EXPECT_EQ(logs.size(), 1u);
  if (logs.empty()) return lines;
  std::ifstream in(logs.front());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// GoogleTest makes a new fixture object for each test, so each has its own hard-linked layout,
// which Layout's destructor removes again.
class Program : public ::testing::Test {
 protected:
  Layout layout;
};

// `named` is the argument as the error line prints it, which can differ from the bytes passed in
// `args`.
struct Refusal {
  std::vector<std::string> args;
  std::string named;
};

TEST_F(Program, ARefusedCommandLinePrintsTheArgumentAndTheUsageAndExitsWith2) {
  // 4294967296 is 2^32, one more than an unsigned 32-bit attempt can hold. In the last case a lone
  // 0xC3 begins a two-byte UTF-8 sequence that never ends, so it is printed as U+FFFD, the bytes
  // EF BF BD.
  const Refusal refusals[] = {
      {{"--attempt", "1"}, "1"},
      {{"--attempt", "0"}, "0"},
      {{"--attempt", "4294967296"}, "4294967296"},
      {{"--attempt", "+2", "--bogus"}, "--bogus"},  // +2 was taken
      {{"--data-dir", "--attempt", "--foreground"}, "--foreground"},  // "--attempt" is the folder
      {{"--data-dir=/x"}, "--data-dir=/x"},
      {{"--foreground", "--after-device-lost"}, "--foreground"},
      {{"--attempt", "2", "--after-device-lost", "--after-device-lost"}, "--after-device-lost"},
      {{"caf\xc3"}, "caf\xef\xbf\xbd"},
  };
  const fs::path home = fresh_folder("refusal-home");
  for (const Refusal& r : refusals) {
    // HOME is the watched folder and XDG_DATA_HOME is gone, so a default data folder would show up
    // under `home`. A runtime folder made by headless() lies beside it, not in it.
    const Ended ended =
        run_program(layout.program(), r.args, Environment::of_test().headless().with("HOME", home).without("XDG_DATA_HOME"));
    EXPECT_EQ(ended.exit_code(), 2) << r.named;
    EXPECT_EQ(ended.err, "vey: cannot parse the argument " + r.named + "\n" + kUsageLine);
    EXPECT_EQ(ended.out, "");
  }
  // Checked once after the loop, since all the cases share `home`: a file left by any of them
  // fails here.
  EXPECT_TRUE(tree(home).empty());
}

// Without HOME and XDG_DATA_HOME there is no lock folder, so even a given data folder does not
// help; the notice comes before anything is written.
TEST_F(Program, WithoutAHomeTheNoticeSaysSoAndNothingIsWritten) {
  const fs::path root = fresh_folder("no-home");
  const fs::path data = root / "data";
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"--data-dir", data}}) {
    // `root` is also the working folder, so a file written to a relative path would be found by
    // the check below too.
    const Ended ended = run_program(layout.program(), args,
                                    Environment::of_test().headless().without("HOME").without("XDG_DATA_HOME"), root);
    EXPECT_EQ(ended.exit_code(), 1);
    EXPECT_EQ(ended.err, kNoHome);
    EXPECT_EQ(ended.out, "");
  }
  EXPECT_TRUE(tree(root).empty());
}

TEST_F(Program, ADataFolderThatCannotBeMadeIsCantStartNamingIt) {
  const fs::path root = fresh_folder("under-a-file");
  // The temporary stream closes at the end of this statement, so the file is there before the
  // program starts. A regular file as parent makes creating the folder fail even for root, whom
  // permission bits would not stop.
  std::ofstream(root / "file") << "not a folder";
  const fs::path data = root / "file" / "data";
  const Ended ended = run_program(layout.program(), {"--data-dir", data}, Environment::of_test().headless());
  EXPECT_EQ(ended.exit_code(), 1);
  EXPECT_EQ(ended.err, "The game can't write to " + data.native() +
                           ". Check that the folder exists and that you can write to it.\n");
}

TEST_F(Program, AFirstStartFindingTheDataLockHeldExitsWith75AtOnceAndSaysNothing) {
  const fs::path data = fresh_folder("held-data");
  // The constructor returns only after flock has printed "held", so the program cannot get the
  // lock first. The data folder must exist by now, because flock creates the file but not its
  // folder.
  FlockHolder holder(data / "instance.lock");
  const Ended ended = run_program(layout.program(), {"--data-dir", data}, Environment::of_test().headless());
  EXPECT_EQ(ended.exit_code(), 75);
  EXPECT_EQ(ended.err, "");
  EXPECT_EQ(ended.out, "");
  EXPECT_LT(ended.took, 10s) << "a first start does not wait for the lock";
  // The data folder itself exists already, so a missing `logs` shows that the program gave up
  // before it began a run log.
  EXPECT_FALSE(fs::exists(data / "logs"));
}

// The lock folder lies under the application folder whatever --data-dir says.
TEST_F(Program, ClientsWithDifferentDataFoldersStillExcludeEachOther) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Stops here when the test runner set no XDG_DATA_HOME, as a path cannot be built from null. The
  // program inherits the same value through of_test(), so both sides mean the same lock folder.
  ASSERT_NE(xdg, nullptr);
  const fs::path user_lock = fs::path(xdg) / "korvane" / "user-lock";
  fs::create_directories(user_lock);
  FlockHolder holder(user_lock / "instance.lock");
  // Nobody holds a lock in this folder, so the 75 can come only from the lock held above.
  const fs::path data = fresh_folder("other-data");
  const Ended ended = run_program(layout.program(), {"--data-dir", data}, Environment::of_test().headless());
  EXPECT_EQ(ended.exit_code(), 75);
  EXPECT_EQ(ended.err, "");
}

TEST_F(Program, ASuccessorWaitsForTheLockThenShowsTheErrorExitNotice) {
  const fs::path data = fresh_folder("successor-data");
  // Held until the test ends, so the successor's wait must run out; the test therefore takes at
  // least the 10 seconds expected below.
  FlockHolder holder(data / "instance.lock");
  const Ended ended =
      run_program(layout.program(), {"--data-dir", data, "--attempt", "2"}, Environment::of_test().headless());
  EXPECT_EQ(ended.exit_code(), 1);
  EXPECT_EQ(ended.err, kErrorExit);
  EXPECT_GE(ended.took, 10s);
}

TEST_F(Program, WithoutADisplayTheRunEndsCleanlyWithTheNoGraphicsNotice) {
  const fs::path data = fresh_folder("headless-data");
  const Ended ended = run_program(layout.program(), {"--data-dir", data}, Environment::of_test().headless());
  EXPECT_EQ(ended.exit_code(), 1);
  EXPECT_EQ(ended.err, kNoGraphics);
  const std::vector<std::string> lines = run_log(data);
  ASSERT_GE(lines.size(), 2u);
  bool logged = false;
  for (const std::string& line : lines) {
    // Both quoted strings must stand in the same line; the line is searched as text, not parsed.
    logged = logged || (line.find("\"the event loop could not be made\"") != std::string::npos &&
                        line.find("\"ERROR\"") != std::string::npos);
  }
  EXPECT_TRUE(logged) << lines.size();
  // The exit code is 1, yet the log still closes with the clean-exit event, as its very last line.
  EXPECT_EQ(lines.back(), "{\"event\":\"clean-exit\"}");
}

// "--data-dir --attempt" takes "--attempt" as the data folder, relative to the working folder.
TEST_F(Program, ADataFolderNamedLikeAnOptionIsAFolder) {
  const fs::path cwd = fresh_folder("cwd");
  const Ended ended = run_program(layout.program(), {"--data-dir", "--attempt"}, Environment::of_test().headless(), cwd);
  EXPECT_EQ(ended.exit_code(), 1);
  EXPECT_EQ(ended.err, kNoGraphics);
  // The lock file under `cwd` shows that the relative folder was resolved against the working
  // folder and that the program got as far as locking it.
  EXPECT_TRUE(fs::exists(cwd / "--attempt" / "instance.lock"));
}

}  // namespace
}  // namespace vey_client::testing
