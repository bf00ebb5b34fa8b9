#pragma once
// Test support: runs a helper program of the folder VEY_TEST_HELPER_DIR and collects how it ended.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vey-common/tests/helpers/test_paths.hpp"

extern char** environ;

namespace vey_common::testing {

struct Ended {
  int status = 0;
  std::string out;
  std::string err;
};

// Reads both pipes to their end (the helper's output is small), then waits for the process.
inline Ended run_helper(const std::string& name, const std::vector<std::string>& args) {
  const std::string path = test_path("VEY_TEST_HELPER_DIR") + "/" + name;
  int out_fds[2];
  int err_fds[2];
  if (::pipe2(out_fds, O_CLOEXEC) != 0 || ::pipe2(err_fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_fds[1], STDERR_FILENO);
  std::vector<char*> argv = {const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_fds[1]);
  ::close(err_fds[1]);
  Ended ended;
  if (spawned != 0) {
    ::close(out_fds[0]);
    ::close(err_fds[0]);
    ADD_FAILURE() << "posix_spawn " << path << ": " << spawned;
    return ended;
  }
  char buffer[4096];
  for (ssize_t n; (n = ::read(out_fds[0], buffer, sizeof buffer)) > 0;) ended.out.append(buffer, static_cast<std::size_t>(n));
  for (ssize_t n; (n = ::read(err_fds[0], buffer, sizeof buffer)) > 0;) ended.err.append(buffer, static_cast<std::size_t>(n));
  ::close(out_fds[0]);
  ::close(err_fds[0]);
  ::waitpid(pid, &ended.status, 0);
  return ended;
}

}  // namespace vey_common::testing

namespace vey_common::testing {

// A helper left running: its pid and the read end of its standard output.
struct Running {
  pid_t pid = -1;
  int out = -1;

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
    return status;
  }
};

inline Running start_helper(const std::string& name, const std::vector<std::string>& args) {
  const std::string path = test_path("VEY_TEST_HELPER_DIR") + "/" + name;
  int out_fds[2];
  if (::pipe2(out_fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fds[1], STDOUT_FILENO);
  std::vector<char*> argv = {const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Running running;
  if (::posix_spawn(&running.pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    ADD_FAILURE() << "posix_spawn " << path;
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_fds[1]);
  running.out = out_fds[0];
  return running;
}

}  // namespace vey_common::testing
