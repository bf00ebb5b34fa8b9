#pragma once
// Test support: the client program started as a process from a fresh copy of its layout.
//
//   Layout layout;                        // <scratch>/layout-N/bin/vey-client + share/korvane/assets
//   Environment env = Environment::of_test().without("DISPLAY");
//   Ended ended = run_program(layout.program(), {"--attempt", "1"}, env);
//
// The copy is made of hard links: the program finds its assets through /proc/self/exe, which
// resolves symbolic links to the build folder.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vey-common/tests/helpers/spawn.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"

extern char** environ;

namespace vey_client::testing {

namespace fs = std::filesystem;

// The test's own temporary folder (cmake/with-temp-home.sh), else the system's.
inline fs::path scratch() {
  const char* dir = std::getenv("VEY_TEST_SCRATCH");
  return dir != nullptr ? fs::path(dir) : fs::temp_directory_path();
}

class Layout {
 public:
  // `program`: the test path of the program to lay out (the test build of the program, for one).
  explicit Layout(const char* program = "VEY_CLIENT_PROGRAM") {
    static std::atomic<int> next{0};
    root_ = scratch() / ("layout-" + std::to_string(::getpid()) + "-" + std::to_string(next++));
    fs::create_directories(root_ / "bin");
    fs::create_hard_link(vey_common::testing::test_path(program), this->program());
    const fs::path assets = root_ / "share" / "korvane" / "assets";
    fs::create_directories(assets);
    const fs::path built_assets = vey_common::testing::test_path("VEY_CLIENT_ASSETS");
    for (const auto& entry : fs::recursive_directory_iterator(built_assets)) {
      const fs::path to = assets / fs::relative(entry.path(), built_assets);
      if (entry.is_directory()) {
        fs::create_directories(to);
      } else {
        fs::create_hard_link(entry.path(), to);
      }
    }
  }
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;
  ~Layout() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  [[nodiscard]] fs::path program() const { return root_ / "bin" / "vey-client"; }

 private:
  fs::path root_;
};

// A process environment: this test's, with variables set or taken away.
class Environment {
 public:
  static Environment of_test() {
    Environment env;
    for (char** e = environ; *e != nullptr; ++e) env.pairs_.emplace_back(*e);
    return env;
  }
  Environment without(const std::string& name) && {
    std::erase_if(pairs_, [&](const std::string& p) { return p.starts_with(name + "="); });
    return std::move(*this);
  }
  Environment with(const std::string& name, const std::string& value) && {
    auto env = std::move(*this).without(name);
    env.pairs_.push_back(name + "=" + value);
    return env;
  }
  // No display of any kind: the event loop cannot be made, and a notice's alert fails at once
  // instead of waiting for a player. A session's runtime folder stays (one of the test's own when
  // the test runner has none): without it libwayland prints its own complaint on standard error
  // when SDL looks for a Wayland display.
  Environment headless() && {
    Environment env = std::move(*this).without("DISPLAY").without("WAYLAND_DISPLAY").without("SDL_VIDEODRIVER");
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
      const fs::path runtime = scratch() / "runtime";
      fs::create_directories(runtime);
      fs::permissions(runtime, fs::perms::owner_all);
      env = std::move(env).with("XDG_RUNTIME_DIR", runtime);
    }
    return env;
  }
  [[nodiscard]] std::vector<char*> pointers() const {
    std::vector<char*> out;
    for (const std::string& p : pairs_) out.push_back(const_cast<char*>(p.c_str()));
    out.push_back(nullptr);
    return out;
  }

 private:
  std::vector<std::string> pairs_;
};

using vey_common::testing::Ended;
using vey_common::testing::read_all;

// Runs `program` with `args` to its end, from `cwd` when given, and collects its two outputs.
inline Ended run_program(const fs::path& program, const std::vector<std::string>& args, const Environment& env,
                         const std::optional<fs::path>& cwd = std::nullopt) {
  return vey_common::testing::run_process(program, args, env.pointers().data(), cwd);
}

// flock(1) holding the lock of `file` (created when missing) until dropped.
class FlockHolder {
 public:
  explicit FlockHolder(const fs::path& file) {
    int in_fds[2];
    int out_fds[2];
    if (::pipe2(in_fds, O_CLOEXEC) != 0 || ::pipe2(out_fds, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_fds[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_fds[1], STDOUT_FILENO);
    const std::string path = file.native();
    const char* argv[] = {"flock", "--exclusive", path.c_str(), "-c", "echo held; exec cat >/dev/null", nullptr};
    if (::posix_spawnp(&pid_, "flock", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
      ADD_FAILURE() << "posix_spawnp flock";
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_fds[0]);
    ::close(out_fds[1]);
    stdin_ = in_fds[1];
    // The line comes once the lock is held (flock itself keeps the pipe open: read one line).
    std::string line;
    for (char c; ::read(out_fds[0], &c, 1) == 1 && c != '\n';) line += c;
    EXPECT_EQ(line, "held");
    ::close(out_fds[0]);
  }
  FlockHolder(const FlockHolder&) = delete;
  FlockHolder& operator=(const FlockHolder&) = delete;
  ~FlockHolder() {
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
};

}  // namespace vey_client::testing
