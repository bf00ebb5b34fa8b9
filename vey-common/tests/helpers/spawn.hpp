#pragma once
// Test support: runs a program (a helper of the folder VEY_TEST_HELPER_DIR, or any other) and
// collects how it ended.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vey-common/tests/helpers/test_paths.hpp"

extern char** environ;

namespace vey_common::testing {

struct Ended {
  int status = -1;  // as waitpid gives it; -1 when the process did not start
  std::string out;
  std::string err;
  std::chrono::steady_clock::duration took{};

  [[nodiscard]] int exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

inline std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// Runs `program` with `args` and the environment `envp` (null-terminated) to its end, from `cwd`
// when given, with standard input on /dev/null. Standard error is read to its end after standard
// output: the programs run this way write little on either.
inline Ended run_process(const std::filesystem::path& program, const std::vector<std::string>& args, char* const* envp,
                         const std::optional<std::filesystem::path>& cwd = std::nullopt) {
  int out_fds[2];
  int err_fds[2];
  if (::pipe2(out_fds, O_CLOEXEC) != 0 || ::pipe2(err_fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_fds[1], STDERR_FILENO);
  if (cwd) posix_spawn_file_actions_addchdir_np(&actions, cwd->c_str());
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto began = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_fds[1]);
  ::close(err_fds[1]);
  Ended ended;
  if (spawned != 0) {
    ::close(out_fds[0]);
    ::close(err_fds[0]);
    ADD_FAILURE() << "posix_spawn " << program << ": " << spawned;
    return ended;
  }
  ended.out = read_all(out_fds[0]);
  ended.err = read_all(err_fds[0]);
  ::close(out_fds[0]);
  ::close(err_fds[0]);
  ::waitpid(pid, &ended.status, 0);
  ended.took = std::chrono::steady_clock::now() - began;
  return ended;
}

// A helper program of the folder VEY_TEST_HELPER_DIR, run to its end in this test's environment.
inline Ended run_helper(const std::string& name, const std::vector<std::string>& args) {
  return run_process(test_path("VEY_TEST_HELPER_DIR") + "/" + name, args, environ);
}

}  // namespace vey_common::testing

namespace vey_common::testing {

// A helper left running: its pid and the read ends of its standard output and error.
struct Running {
  pid_t pid = -1;
  int out = -1;
  int err = -1;

  // Reads one line of its output (blocking).
  std::string line() const {
    std::string text;
    char c;
    while (::read(out, &c, 1) == 1 && c != '\n') text += c;
    return text;
  }
  int wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(out);
    ::close(err);
    return status;
  }
  // Reads the rest of its output and its standard error, then waits for its end.
  Ended finish() {
    Ended ended;
    ended.out = read_all(out);
    ended.err = read_all(err);
    ended.status = wait();
    return ended;
  }
};

inline Running start_helper(const std::string& name, const std::vector<std::string>& args) {
  const std::string path = test_path("VEY_TEST_HELPER_DIR") + "/" + name;
  int out_fds[2];
  int err_fds[2];
  if (::pipe2(out_fds, O_CLOEXEC) != 0) return {};
  if (::pipe2(err_fds, O_CLOEXEC) != 0) {
    ::close(out_fds[0]);
    ::close(out_fds[1]);
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_fds[1], STDERR_FILENO);
  std::vector<char*> argv = {const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Running running;
  if (::posix_spawn(&running.pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    ADD_FAILURE() << "posix_spawn " << path;
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_fds[1]);
  ::close(err_fds[1]);
  running.out = out_fds[0];
  running.err = err_fds[0];
  return running;
}

}  // namespace vey_common::testing
