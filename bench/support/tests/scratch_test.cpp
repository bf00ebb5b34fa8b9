/*
 * Runs the probe program as a child process and checks that the folder named to it is gone after
 * it ends, whether by a signal or by a normal return. A Probe spawns the child with its standard
 * output on a pipe; a test may read the first line from it, then reaps the child with wait()
 * before looking at the folder. The destructor closes only the pipe, so the test itself has to
 * call wait().
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "vey-common/tests/helpers/test_paths.hpp"
#include "vey-common/tests/scratch_folder.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The probe, started on `folder` with `extra` arguments; its standard output is read from `out`.
struct Probe {
  pid_t pid = -1;
  int out = -1;

  Probe(const fs::path& folder, const std::vector<std::string>& extra) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard output lacks close-on-exec, so it survives the exec while both
    // original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const std::string program = vey_common::testing::test_path("VEY_BENCH_SCRATCH_PROBE");
    std::vector<std::string> args = {program, folder.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // With the parent's write end closed, reading meets end of file once the child has gone,
    // instead of blocking.
    out = fds[0];
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  ~Probe() {
    if (out >= 0) ::close(out);
  }

  // Its standard output up to the end of the first line (all of it when it has none).
  std::string first_line() const {
    std::string line;
    char c = 0;
    while (::read(out, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  int wait() {
    int status = -1;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }
};

TEST(BenchScratch, ASignalRemovesTheScratchFilesAndStillEndsTheProgramAsKilledByIt) {
  for (const int signal : {SIGTERM, SIGINT}) {
    const vey_common::testing::ScratchFolder scratch("bench-scratch");
    const fs::path set = scratch.path / "set";
    Probe probe(set, {});
    ASSERT_GT(probe.pid, 0);
    // The probe prints this line only after writing its file, so the signal cannot arrive before
    // there is something to remove.
    ASSERT_EQ(probe.first_line(), "ready") << strsignal(signal);
    ASSERT_TRUE(fs::exists(set / "inner" / "bytes"));
    ASSERT_EQ(::kill(probe.pid, signal), 0);
    const int status = probe.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal) << ", status " << status;
    EXPECT_FALSE(fs::exists(set)) << strsignal(signal);
  }
}

TEST(BenchScratch, ANormalEndRemovesTheScratchFiles) {
  const vey_common::testing::ScratchFolder scratch("bench-scratch");
  const fs::path set = scratch.path / "set";
  Probe probe(set, {"--end"});
  ASSERT_GT(probe.pid, 0);
  const int status = probe.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_FALSE(fs::exists(set));
}

}  // namespace
