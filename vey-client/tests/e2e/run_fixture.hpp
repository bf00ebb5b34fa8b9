#pragma once
// The end-to-end run's fixture: an X server of the test's own, the stand-in spoke on a loopback
// port of its own, and the program's test build started from a fresh copy of its layout with the
// "tiny" assets, a temporary HOME and data folder, on lavapipe under the validation layer. The
// test reads what happened from the run log's JSON lines and from the spoke's records. Given relay
// options, the program joins a lossy relay in front of the spoke instead of the spoke itself.
//
//   ProgramRun run;                                   // the spoke, the X server, the program
//   run.type_name("Vega");                      // xdotool: the name, then Return
//   run.await([&] { return !run.events(kBareAsked).empty(); });
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "vey-client/src/os/event_loop/window.hpp"
#include "vey-client/tests/e2e/game_spoke.hpp"
#include "vey-client/tests/program/display/x11.hpp"
#include "vey-common/tests/helpers/environment_variable.hpp"
#include "vey-transport/tests/support/relay.hpp"

namespace vey_client::e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;
using vey_client::testing::all_logs;
using vey_client::testing::Layout;
using vey_client::testing::OwnXServer;
using vey_client::testing::read_file;
using vey_client::testing::scratch;
using vey_client::testing::shell_output;
using vey_client::testing::Started;

inline std::set<std::string> thread_names(pid_t pid) {
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
    std::string name = read_file(task.path() / "comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    names.insert(name);
  }
  return names;
}

// A digest of what the window shows now (xwd's dump of it); empty when it can't be read.
inline std::string window_image(const std::string& window) {
  return shell_output("xwd -silent -id " + window + " 2>/dev/null | md5sum");
}

class ProgramRun {
 public:
  // `validation`: under the validation layer, as the tests run it; a benchmark times it without.
  // `bare_entry`: the bare entry in place of the screens; `screen`: the Xvfb screen's size.
  explicit ProgramRun(GameOptions spoke = {}, std::optional<transport::RelayOptions> relay = std::nullopt,
                      bool validation = true, bool bare_entry = true, const std::string& screen = "800x600x24")
      : dir_(scratch() / ("e2e-" + std::to_string(::getpid()) + "-" + std::to_string(next_run()))),
        spoke_(std::make_unique<GameSpoke>(std::move(spoke))),
        relay_(relay ? std::make_unique<transport::LossyRelay>(spoke_->spoke().endpoint(), std::move(*relay))
                     : nullptr),
        server_(dir_, screen) {
    if (server_.display().empty()) {
      ADD_FAILURE() << "Xvfb gave no display: " << server_.err();
      return;
    }
    // The program's environment, put back when the run goes.
    environment_.emplace_back("DISPLAY", server_.display());
    // The validation layer, which a benchmark's run goes without.
    environment_.emplace_back("VEY_GPU_MARKERS", validation ? std::optional<std::string>("1") : std::nullopt);
    const auto joins = relay_ ? relay_->endpoint() : spoke_->spoke().endpoint();
    environment_.emplace_back("VEY_E2E_SPOKE_PORT", std::to_string(joins.port()));
    // The bare entry stands in for the screens in the runs written before them.
    environment_.emplace_back("VEY_BARE_ENTRY", bare_entry ? std::optional<std::string>("1") : std::nullopt);
    started_at_ = Clock::now();
    program_.emplace(layout_.program(), std::vector<std::string>{"--data-dir", data().string()}, dir_);
    if (program_->pid() <= 0) return;
    // The window shows after the first frame, which a driver busy compiling may hold back for long.
    await([&] { return (window_ = vey_client::testing::visible_window(program_->pid())).has_value(); });
  }

  // The program started and shows its window.
  [[nodiscard]] bool ready() const { return program_ && program_->pid() > 0 && window_.has_value(); }
  [[nodiscard]] GameSpoke& spoke() { return *spoke_; }
  // Only for a run made with relay options.
  [[nodiscard]] transport::LossyRelay& relay() { return *relay_; }
  [[nodiscard]] Started& program() { return *program_; }
  [[nodiscard]] fs::path data() const { return dir_ / "data"; }
  [[nodiscard]] Clock::time_point started_at() const { return started_at_; }

  // Focuses the window, types `name` and presses Return, as a player would. The name field asks
  // for the keyboard in the window's first frame, takes it in the second and reads keys from the
  // third: keys typed earlier are lost. The window is shown after its first frame, and nothing on
  // the entry's screen moves but the field: the frame that activates it and its blinking cursor. So
  // once the window shows something other than what it first showed, the field reads the keys.
  void type_name(const std::string& name) {
    const std::string window = *window_;
    EXPECT_TRUE(await([&] { return !events(os::event_loop::kWindowShown).empty(); })) << log();
    const int focused = std::system(("xdotool windowfocus --sync " + window + " 2>/dev/null").c_str());
    EXPECT_EQ(focused, 0);
    const std::string first = window_image(window);
    EXPECT_TRUE(await([&] { return window_image(window) != first; })) << "the window's picture never changed";
    const int typed = std::system(("xdotool type --delay 40 '" + name + "' && xdotool key Return").c_str());
    EXPECT_EQ(typed, 0);
  }

  // The "fields" of every run log event with this message, in the log's order.
  [[nodiscard]] std::vector<json> events(std::string_view message) const {
    std::vector<json> out;
    std::istringstream lines(all_logs(data()));
    for (std::string line; std::getline(lines, line);) {
      const json event = json::parse(line, nullptr, false);
      if (!event.is_object() || !event.contains("fields")) continue;
      const json& fields = event["fields"];
      if (fields.is_object() && fields.value("message", "") == message) out.push_back(fields);
    }
    return out;
  }

  [[nodiscard]] std::string log() const { return all_logs(data()); }
  [[nodiscard]] const std::string& window() const { return *window_; }
  [[nodiscard]] const OwnXServer& server() const { return server_; }

  // Whether the program has ended (a zombie until it is waited for counts as ended).
  [[nodiscard]] bool ended() const {
    if (!program_ || program_->pid() <= 0) return true;
    const std::string stat = read_file("/proc/" + std::to_string(program_->pid()) + "/stat");
    const auto state = stat.find(") ");
    return state == std::string::npos || stat.at(state + 2) == 'Z';
  }

  // Checks `done` until it holds; false once the program has ended without it. No deadline: how
  // long the driver takes to compile a pipeline says nothing about what a test checks, so only
  // CTest's timeout ends a wait for what never comes.
  bool await(const std::function<bool()>& done) {
    while (!done()) {
      if (ended()) return done();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

 private:
  static int next_run() {
    static int n = 0;
    return n++;
  }

  fs::path dir_;
  std::unique_ptr<GameSpoke> spoke_;  // first: the program is told its port
  std::unique_ptr<transport::LossyRelay> relay_;  // before the program, and gone after it
  OwnXServer server_;
  std::deque<vey_common::testing::EnvironmentVariable> environment_;
  Layout layout_{"VEY_END_TO_END_PROGRAM"};
  Clock::time_point started_at_{};
  std::optional<Started> program_;
  std::optional<std::string> window_;
};

// The suite of the whole program's runs: skipped where there is no X server to run it on.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "no Xvfb";
  }
};

}  // namespace vey_client::e2e
