// The program's test build (vey-client-faults) under an X server of the test's own, one GPU fault
// per run: how each ends the run (exit code, end report, notice) and what the successor does.
// The successor is re-parented to this test (a child subreaper), so its exit code is read too.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "vey-client/tests/program/display/x11.hpp"
#include "vey-common/src/build_stamp.hpp"
#include "vey-common/tests/helpers/case_name.hpp"
#include "vey-common/tests/helpers/environment_variable.hpp"
#include "vey-common/tests/scratch_folder.hpp"

namespace vey_client::testing {
namespace {

using nlohmann::json;
using vey_common::testing::EnvironmentVariable;
using vey_common::testing::ScratchFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The events of every run log in `data` whose message is `message`: their fields.
std::vector<json> events(const fs::path& data, std::string_view message) {
  std::vector<json> out;
  std::istringstream lines(all_logs(data));
  for (std::string line; std::getline(lines, line);) {
    const json event = json::parse(line, nullptr, false);
    if (event.is_object() && event.contains("fields") && event["fields"].value("message", "") == message) {
      out.push_back(event["fields"]);
    }
  }
  return out;
}

// The failure reports in `data` whose file name holds `kind` ("escalated", "refused", …), parsed.
std::vector<json> reports(const fs::path& data, std::string_view kind) {
  std::vector<json> out;
  if (!fs::exists(data / "reports")) return out;
  for (const auto& entry : fs::directory_iterator(data / "reports")) {
    const std::string name = entry.path().filename();
    if (entry.path().extension() == ".json" && name.find(kind) != std::string::npos) {
      out.push_back(json::parse(read_file(entry.path()), nullptr, false));
    }
  }
  return out;
}

std::vector<std::string> command_line_of(pid_t pid) {
  std::vector<std::string> args(1);
  for (const char c : read_file("/proc/" + std::to_string(pid) + "/cmdline")) {
    if (c == '\0') {
      args.emplace_back();
    } else {
      args.back() += c;
    }
  }
  args.pop_back();
  return args;
}

// The RenderScale level of a `ceiling` field (a JSON object from knob to level, or its text).
int render_scale(const json& ceiling) {
  const json object = ceiling.is_string() ? json::parse(ceiling.get<std::string>()) : ceiling;
  return object.at("RenderScale").get<int>();
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    // Orphans come to this process: the successor of a run becomes a child to wait for.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    server_.emplace(dir_ / "x");
    ASSERT_FALSE(server_->display().empty()) << server_->err();
    display_.emplace("DISPLAY", server_->display());
    markers_.emplace("VEY_GPU_MARKERS", "1");
    // The screens' menu lays an opaque ground over the clear colour the successor is checked by.
    bare_.emplace("VEY_BARE_ENTRY", "1");
  }

  void TearDown() override {
    // A successor left running by a failed expectation goes with the test.
    if (successor_ > 0) {
      ::kill(successor_, SIGKILL);
      ::waitpid(successor_, nullptr, 0);
    }
  }

  // Runs the test build with `fault` to its end: the exit code. `notice`: the run ends with a
  // notice whose alert is to be dismissed.
  int run_with(const std::string& fault, bool notice) {
    {
      const EnvironmentVariable injected("VEY_FAULT", fault);
      first_.emplace(layout_.program(), std::vector<std::string>{"--data-dir", data().string()}, dir_);
    }
    if (notice) {
      EXPECT_TRUE(dismiss_notice(first_->pid())) << first_->err();
    }
    return first_->wait();
  }

  // The successor that the first run started: its process id, from the first run's log.
  std::optional<pid_t> successor(std::uint32_t attempt) {
    const auto started = events(data(), "the successor started");
    if (started.size() != 1 || started[0].value("attempt", 0u) != attempt) {
      ADD_FAILURE() << all_logs(data());
      return std::nullopt;
    }
    successor_ = started[0]["pid"].get<pid_t>();
    return successor_;
  }

  // The successor shows its window and draws the clear colour into it (the first run's window is
  // gone by now), then ends on SIGTERM as a quit: its exit code.
  int successor_draws_and_quits(pid_t pid) {
    const auto window = mapped_window(pid);
    EXPECT_TRUE(window) << first_->err() << all_logs(data()) << server_->err();
    if (window) {
      const std::string rect = rectangle(server_->display(), *window);
      EXPECT_EQ(await_colours(server_->screen(), rect, dir_, kClearedScreen), kClearedScreen) << "inside " << rect;
    }
    EXPECT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    successor_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  [[nodiscard]] fs::path data() const { return dir_ / "data"; }
  [[nodiscard]] std::string err() const { return first_ ? first_->err() : std::string(); }

  // Every run's data, logs and reports are this test's alone: the counts below are of its runs.
  const ScratchFolder scratch_{"faults"};
  const fs::path dir_ = scratch_.path;
  std::optional<OwnXServer> server_;
  // The runs this test starts draw on its own server, under debug groups and the validation layer.
  std::optional<EnvironmentVariable> display_;
  std::optional<EnvironmentVariable> markers_;
  std::optional<EnvironmentVariable> bare_;
  Layout layout_{"VEY_CLIENT_FAULTS_PROGRAM"};
  std::optional<Started> first_;
  pid_t successor_ = -1;
};

TEST_F(Faults, ADeviceLostAtFrame3EndsTheRunAndASuccessorAfterTheLossDraws) {
  EXPECT_EQ(run_with("device-lost@3", false), 1) << err();

  const auto escalated = reports(data(), "escalated");
  ASSERT_EQ(escalated.size(), 1u);
  EXPECT_THAT(escalated[0].dump(), HasSubstr(R"("DeviceLost")"));

  const auto pid = successor(2);
  ASSERT_TRUE(pid);
  const auto args = command_line_of(*pid);
  ASSERT_GE(args.size(), 5u);
  EXPECT_EQ(std::vector(args.begin() + 1, args.begin() + 5),
            (std::vector<std::string>{"--data-dir", data().string(), "--attempt", "2"}));
  EXPECT_EQ(args.back(), "--after-device-lost");

  EXPECT_EQ(successor_draws_and_quits(*pid), 0) << err();
  EXPECT_EQ(events(data(), "the renderer fit at this ceiling").size(), 2u) << "both runs built the GPU";
  EXPECT_EQ(err(), "") << "a relaunch shows no notice";
  EXPECT_THAT(all_logs(data()), Not(HasSubstr("Validation")));
}

TEST_F(Faults, AGpuOutOfMemoryInAFrameStartsTheSuccessorOneMemoryStepLower) {
  EXPECT_EQ(run_with("out-of-memory@3", false), 1) << err();

  // The preset as Python's own TOML reader sees it.
  const std::string preset = shell_output(
      "/usr/bin/python3 -c 'import sys, tomllib; p = tomllib.load(open(sys.argv[1], \"rb\")); "
      "print(p[\"ceiling\"][\"RenderScale\"], p[\"build\"])' '" +
      (data() / "quality-preset.toml").string() + "' 2>&1");
  EXPECT_EQ(preset, "7 " + std::string(vey_common::build_stamp::id()) + "\n");
  ASSERT_EQ(reports(data(), "escalated").size(), 1u);
  EXPECT_THAT(reports(data(), "escalated")[0].dump(), HasSubstr(R"("OutOfMemory")"));

  const auto pid = successor(2);
  ASSERT_TRUE(pid);
  EXPECT_THAT(command_line_of(*pid), Not(::testing::Contains("--after-device-lost")));
  EXPECT_EQ(successor_draws_and_quits(*pid), 0) << err();

  // The first run fit at the highest level, its successor one step below.
  std::vector<int> fitted;
  for (const json& fit : events(data(), "the renderer fit at this ceiling")) fitted.push_back(render_scale(fit["ceiling"]));
  std::sort(fitted.begin(), fitted.end());
  EXPECT_THAT(fitted, ElementsAre(7, 8));
  EXPECT_EQ(err(), "");
}

// Runs that end with a notice and start no successor.
struct NoticeCase {
  const char* fault;
  const char* name;
  std::string notice;         // the standard-error line of the notice, whole or its end
  const char* report_kind;    // the end's failure report
  const char* report_marker;  // what that report carries
};
void PrintTo(const NoticeCase& c, std::ostream* out) { *out << c.name; }

class NoticeEnds : public Faults, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(NoticeEnds, EndWithTheNoticeAReportAndNoSuccessor) {
  const NoticeCase& c = GetParam();
  EXPECT_EQ(run_with(c.fault, true), 1) << err();
  EXPECT_THAT(err(), ::testing::EndsWith(c.notice));
  const auto written = reports(data(), c.report_kind);
  ASSERT_EQ(written.size(), 1u) << all_logs(data());
  EXPECT_THAT(written[0].dump(), HasSubstr(c.report_marker));
  EXPECT_THAT(events(data(), "the successor started"), ::testing::IsEmpty());
  EXPECT_FALSE(fs::exists(data() / "quality-preset.toml"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, NoticeEnds,
    ::testing::Values(
        NoticeCase{"surface-lost@3", "ALostSurfaceThatCannotBeMadeAgain", std::string(kErrorExitText), "escalated",
                   "the window gives no new surface (injected fault)"},
        NoticeCase{"no-fit", "NoFitAtTheLowestLevel", ": its memory is too small, even at the lowest settings.\n",
                   "refused", R"({"OutOfMemory":{"adapter":)"}),
    vey_test::ByName{});

TEST_F(Faults, NoFitStepsDownEveryLevelBeforeItGivesUp) {
  EXPECT_EQ(run_with("no-fit", true), 1) << err();
  // Each step names the lowered ceiling in its debug form.
  std::vector<int> steps;
  const std::regex level(R"(RenderScale: Level\((\d+)\))");
  for (const json& step : events(data(), "the renderer's first resources didn't fit: one memory step down")) {
    std::smatch found;
    const std::string ceiling = step.value("ceiling", "");
    steps.push_back(std::regex_search(ceiling, found, level) ? std::stoi(found[1]) : -1);
  }
  EXPECT_THAT(steps, ElementsAre(7, 6, 5, 4, 3, 2, 1, 0));
  EXPECT_EQ(events(data(), "the renderer fit at this ceiling").size(), 0u);
  EXPECT_EQ(events(data(), "the renderer's first resources are out of GPU memory at the lowest settings").size(), 1u);
}

// A text that names no fault stops the test build before anything starts, rather than running it
// without the fault a test asked for.
TEST(FaultNames, ATextThatNamesNoFaultStopsTheTestBuildAtOnce) {
  const Layout layout("VEY_CLIENT_FAULTS_PROGRAM");
  const fs::path data = scratch() / ("fault-names-" + std::to_string(::getpid()));
  for (const char* text : {"", "bogus", "device-lost", "device-lost@", "device-lost@0", "device-lost@3x",
                           "surface-lost@-1", "out-of-memory@4294967296", "no-fit@3", "Device-Lost@3"}) {
    const Ended ended =
        run_program(layout.program(), {"--data-dir", data.string()}, Environment::of_test().with("VEY_FAULT", text));
    EXPECT_EQ(ended.exit_code(), 2) << text;
    EXPECT_EQ(ended.err, "vey-client-faults: VEY_FAULT names no fault: " + std::string(text) + "\n");
    EXPECT_FALSE(fs::exists(data)) << text;
  }
}

}  // namespace
}  // namespace vey_client::testing
