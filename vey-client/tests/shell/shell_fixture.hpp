#pragma once
// Test support: one run of the supervisor in this process (each test case is a process of its own:
// a run's locks and the global logging are per process), with a scripted app in the window, the
// notice kept to standard error and the process's exit replaced by a record of its code.
//
//   ScriptedApp::Script script;
//   script.on_redraw = [](ScriptedApp&) -> Handled { vey_common::isolation::panic("scripted"); };
//   auto code = run_supervised(scripted(script));          // the loop ran until the run's end
//   EXPECT_EQ(code, 1);
//   EXPECT_THAT(messages(), Contains("the run's end stops the watchers"));
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "vey-client/src/inner_app/inner_app.hpp"
#include "vey-client/src/notice/player_notice.hpp"
#include "vey-client/src/os/event_loop/window.hpp"
#include "vey-client/src/supervisor/parts.hpp"
#include "vey-client/src/supervisor/supervisor.hpp"
#include "vey-common/src/isolation/panic.hpp"
#include "vey-common/src/run/run.hpp"

namespace vey_client::shell_test {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using inner_app::InnerApp;
using inner_app::InnerAppFailure;
using inner_app::Step;
using vey_common::isolation::tree::SpawnTreeNode;

// What a scripted handler does: go on, quit, or fail (a panic is raised by the hook itself).
using Handled = std::expected<Step, InnerAppFailure>;

class ScriptedApp final : public InnerApp {
 public:
  struct Script {
    std::function<std::expected<void, InnerAppFailure>(const inner_app::BuildContext&)> on_build;
    std::function<Handled(ScriptedApp&)> on_redraw;
    std::function<Handled(ScriptedApp&)> on_idle;
    std::function<Handled(ScriptedApp&, const os::event_loop::WindowEvent&)> on_event;
    bool session_under_way = false;
  };

  ScriptedApp(Script script, std::shared_ptr<os::event_loop::Window> window, const SpawnTreeNode& node)
      : script_(std::move(script)), window_(std::move(window)), node_(node), latest_wake_(std::chrono::steady_clock::now()) {}

  std::expected<void, InnerAppFailure> idle(const SpawnTreeNode&) override {
    latest_wake_ = std::chrono::steady_clock::now();
    ++idles;
    if (!script_.on_idle) return {};
    auto handled = script_.on_idle(*this);
    if (!handled) return std::unexpected(std::move(handled.error()));
    return {};
  }
  std::expected<Step, InnerAppFailure> window_event(const SpawnTreeNode&, const os::event_loop::WindowEvent& event) override {
    if (script_.on_event) return script_.on_event(*this, event);
    if (std::holds_alternative<os::event_loop::window_event::CloseRequested>(event)) return Step::Quit;
    if (std::holds_alternative<os::event_loop::window_event::RedrawRequested>(event) && script_.on_redraw) {
      return script_.on_redraw(*this);
    }
    return Step::Continue;
  }
  void mouse_motion(const os::event_loop::MouseMotion&) override {}
  bool session_under_way() const override { return script_.session_under_way; }
  inner_app::Instant latest_wake() const override { return latest_wake_; }
  void hide_window() override { window_->set_visible(false); }

  // A thread under the app's tree that ignores every stop until the process ends.
  void start_stuck_thread() {
    auto handle = node_.spawn_thread("stubborn", [](vey_common::isolation::tree::ThreadSpawnTreeNode&) {
      for (;;) pause();
    });
    ASSERT_TRUE(handle);
    stuck_.emplace_back(std::move(*handle));
  }

  const std::shared_ptr<os::event_loop::Window>& window() const { return window_; }
  int idles = 0;

 private:
  Script script_;
  std::shared_ptr<os::event_loop::Window> window_;
  SpawnTreeNode node_;
  inner_app::Instant latest_wake_;
  std::vector<vey_common::isolation::Handle<void, vey_common::isolation::Panicked>> stuck_;
};

// Pushes an event as the window system would.
inline void push_quit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
}
inline void push_window_event(const os::event_loop::Window& window, std::uint8_t kind) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = window.id();
  event.window.event = kind;
  SDL_PushEvent(&event);
}

// A builder of the scripted app that asks the first redraw, as the real app does.
inline inner_app::Builder scripted(ScriptedApp::Script script) {
  return [script = std::move(script)](const inner_app::BuildContext& context)
             -> std::expected<std::unique_ptr<InnerApp>, InnerAppFailure> {
    if (script.on_build) {
      auto built = script.on_build(context);
      if (!built) return std::unexpected(std::move(built.error()));
    }
    context.window->request_redraw();
    return std::make_unique<ScriptedApp>(script, context.window, context.node);
  };
}

class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test script runs these under Xvfb; a plain run without a display skips them.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    data_ = fs::temp_directory_path() / "vey-shell-tests" /
            (std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(::getpid()));
    fs::remove_all(data_);
    fs::create_directories(data_);
    auto started = vey_common::run::Run::start(data_, std::nullopt, vey_common::runlog::role::Client{},
                                               std::chrono::nanoseconds(0));
    ASSERT_TRUE(started.has_value() && started->has_value());
    run_.emplace(std::move(**started));
    auto loop = supervisor::EventLoop::make();
    ASSERT_TRUE(loop.has_value()) << loop.error().message;
    loop_.emplace(std::move(*loop));
    launch_ = launch();
  }

  supervisor::Seams seams(inner_app::Builder builder) {
    return supervisor::Seams{
        std::move(builder),
        [this](const notice::PlayerNotice& notice, bool quiet) {
          notices_.push_back(notice::text(notice));
          quiet_.push_back(quiet);
        },
        // Any thread: the stop's deadline leaves from its own.
        [this](std::uint8_t code) {
          {
            std::lock_guard lock(left_mutex_);
            left_with_ = code;
            leaves_.push_back(code);
          }
          left_changed_.notify_all();
        },
        // The test program is not started again: the successor's arguments are kept, and the start
        // fails with `successor_refused_` when the test sets it.
        [this](const command_line::Launch& launch, std::uint32_t attempt, bool foreground,
               bool after_device_lost) -> std::expected<std::uint32_t, os::linux::RelaunchError> {
          successors_.push_back(launch.successor(attempt, foreground, after_device_lost));
          if (successor_refused_) return std::unexpected(*successor_refused_);
          return 4194304u;  // above any pid_max: no process of this machine
        },
    };
  }

  command_line::Launch launch(std::uint32_t attempt = 1, bool foreground = false) const {
    return command_line::Launch{data_, data_ / "assets", attempt, foreground, false};
  }

  // Builds the parts and runs the loop until the supervisor leaves; the code it left with.
  std::optional<std::uint8_t> run_supervised(inner_app::Builder builder,
                                             const supervisor::Bind& bind = supervisor::production_bind(),
                                             const std::function<void(supervisor::Parts&)>& before = {}) {
    auto parts = supervisor::Parts::build(loop_->proxy(), bind);
    EXPECT_TRUE(parts.has_value());
    if (!parts) return std::nullopt;
    if (before) before(*parts);
    supervisor_.emplace(std::move(*parts), std::move(*run_), launch_, seams(std::move(builder)));
    run_.reset();
    auto looped = loop_->run(*supervisor_);
    EXPECT_TRUE(looped.has_value());
    return left_with_;
  }

  // The code of the run's first leave, once one came; none when none came within a minute (the
  // guard of a test that would otherwise hang).
  std::optional<std::uint8_t> await_first_leave() {
    std::unique_lock lock(left_mutex_);
    if (!left_changed_.wait_for(lock, std::chrono::minutes(1), [&] { return !leaves_.empty(); })) return std::nullopt;
    return leaves_.front();
  }

  // Every line of the run's log.
  std::vector<Json> log_lines() const {
    std::vector<Json> lines;
    for (const auto& entry : fs::directory_iterator(data_ / "logs")) {
      if (entry.path().extension() != ".jsonl") continue;
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(Json::parse(line));
      }
    }
    return lines;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& line : log_lines()) {
      if (line.contains("fields") && line["fields"].contains("message")) out.push_back(line["fields"]["message"]);
    }
    return out;
  }
  std::optional<Json> event(std::string_view message) const {
    for (const auto& line : log_lines()) {
      if (line.contains("fields") && line["fields"].value("message", "") == message) return line["fields"];
    }
    return std::nullopt;
  }
  std::vector<Json> reports() const {
    std::vector<Json> out;
    if (!fs::exists(data_ / "reports")) return out;
    for (const auto& entry : fs::directory_iterator(data_ / "reports")) {
      if (entry.path().extension() != ".json") continue;
      std::ifstream in(entry.path());
      std::stringstream s;
      s << in.rdbuf();
      out.push_back(Json::parse(s.str()));
    }
    return out;
  }

  fs::path data_;
  command_line::Launch launch_;
  std::optional<vey_common::run::Run> run_;
  std::optional<supervisor::EventLoop> loop_;
  std::optional<supervisor::Supervisor> supervisor_;
  std::vector<std::string> notices_;
  std::vector<bool> quiet_;
  std::vector<std::vector<std::string>> successors_;
  std::optional<os::linux::RelaunchError> successor_refused_;
  std::optional<std::uint8_t> left_with_;
  std::mutex left_mutex_;
  std::condition_variable left_changed_;
  std::vector<std::uint8_t> leaves_;  // every leave's code, in order
};

}  // namespace vey_client::shell_test
