#pragma once
// Runs a program as a whole process, start to end, its output thrown away: the peers that are
// tools (b3sum, zstd) and our own decoding as a process are timed the same way. Beside the wall
// time, the process's own CPU time (user and system, from the kernel's accounting), which waiting
// for a core on a busy machine does not inflate.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <optional>
#include <string>
#include <vector>

extern "C" char** environ;

namespace vey_asset::bench {

// The CPU seconds of the program (found on PATH unless the name holds a slash), or nothing when it
// did not run or did not exit with 0.
[[nodiscard]] inline std::optional<double> run_whole_process(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = 0;
  rusage usage{};
  const bool ran = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                   ::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!ran) return std::nullopt;
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace vey_asset::bench
