// A panic that no boundary catches, or that cannot unwind, ends its process by SIGABRT after
// handing its capture to the uncaught reporter. Each case runs in a helper process.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>
#include "vey-common/tests/helpers/test_paths.hpp"

// POSIX leaves this declaration to the program; it passes the test's environment on to the helper.
extern char** environ;

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// `status` is the raw word from `waitpid`, to be read with the WIF macros, and `out` is all that
// the helper wrote to its standard output.
struct Ended {
  int status = 0;
  std::string out;
};

Ended run_helper(const std::string& mode) {
  const std::string path = vey_common::testing::test_path("VEY_TEST_HELPER_DIR") + "/uncaught_panic_helper";
  int pipe_fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the helper. The copy that `dup2` makes
  // on standard output does not inherit the flag, so that one stays open.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  std::vector<char*> argv = {const_cast<char*>(path.c_str()), const_cast<char*>(mode.c_str()), nullptr};
  pid_t pid = 0;
  // Returns the error number itself instead of setting `errno`.
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  Ended ended;
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    ADD_FAILURE() << "posix_spawn " << path << ": " << spawned;
    return ended;
  }
  char buffer[4096];
  // Reads to the end of the stream before waiting for the process: a helper blocked on a full pipe
  // would never exit. The stream can end because the parent has closed its own write end above.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    ended.out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  ::waitpid(pid, &ended.status, 0);
  return ended;
}

struct UncaughtCase {
  const char* mode;
  const char* line_start;  // what the uncaught reporter printed: location|thread|message
  const char* message_end;
};

TEST(UncaughtPanic, AbortsBySigabrtAfterReportingItsCaptureWithoutUnwinding) {
  const UncaughtCase cases[] = {
      {"no-boundary", "uncaught|", "|main|no boundary here|"},
      {"thread", "uncaught|", "|doomed worker|worker without a boundary|"},
      // Inside a boundary, but thrown out of a noexcept function: the hook's own capture is found
      // again (sequence 1, the process's first).
      {"noexcept", "uncaught|", "|main|inside noexcept|1\n"},
      {"foreign", "uncaught|<unknown>|main|", "|main|a panic whose payload is not text|"},
  };
  for (const UncaughtCase& c : cases) {
    SCOPED_TRACE(c.mode);
    const Ended ended = run_helper(c.mode);
    // The signal number means something only for a process killed by a signal, so a normal exit
    // ends the test here and shows the output.
    ASSERT_TRUE(WIFSIGNALED(ended.status)) << "status " << ended.status << ", output:\n" << ended.out;
    EXPECT_EQ(WTERMSIG(ended.status), SIGABRT);
    EXPECT_THAT(ended.out, StartsWith(c.line_start));
    EXPECT_THAT(ended.out, HasSubstr(c.message_end));
    EXPECT_THAT(ended.out, Not(HasSubstr("unwound")));
    // The foreign payload is reported at `<unknown>`, so it has no source file to look for.
    if (std::string(c.mode) != "foreign") {
      EXPECT_THAT(ended.out, HasSubstr("uncaught_panic_helper.cpp:"));
    }
  }
}

TEST(UncaughtPanic, APanicInsideABoundaryLetsTheProcessGoOn) {
  const Ended ended = run_helper("caught");
  ASSERT_TRUE(WIFEXITED(ended.status)) << ended.out;
  EXPECT_EQ(WEXITSTATUS(ended.status), 0);
  EXPECT_THAT(ended.out, HasSubstr("caught|a boundary catches this\n"));
  // Also backs up the check above, since "uncaught|" contains "caught|" and would match it too.
  EXPECT_THAT(ended.out, Not(HasSubstr("uncaught")));
}

}  // namespace
