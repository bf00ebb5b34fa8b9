// The termination signals and the command-line refusal act on the whole process, so they are
// exercised in a helper process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "vey-common/src/error/json.hpp"
#include "vey-common/src/signal/signal.hpp"
#include "vey-common/tests/helpers/case_name.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;

const std::string kHelper = vey_common::testing::test_path("VEY_TEST_HELPER_DIR") + "/signal_helper";
constexpr std::string_view kUsage =
    "usage: vey-client [--data-dir <path>] [--attempt <n> [--foreground] [--after-device-lost]]";

// A helper process with pipes on its standard input, output and error.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    // A child that ended early must fail the test, not kill it through a write to its stdin.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    args.insert(args.begin(), kHelper);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, kHelper.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      ADD_FAILURE() << "cannot start " << kHelper;
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(in_);
    close(out_);
    close(err_);
  }

  void say(std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    ASSERT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // The next line of standard output, or "<none>" when none comes within 10 s.
  std::string line() {
    std::string text;
    char c;
    for (;;) {
      pollfd ready{out_, POLLIN, 0};
      if (poll(&ready, 1, 10'000) != 1 || read(out_, &c, 1) != 1) return "<none>";
      if (c == '\n') return text;
      text.push_back(c);
    }
  }

  std::string all_of_stderr() {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(err_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

  void send(int signal_number) { ASSERT_EQ(kill(pid_, signal_number), 0); }

  // Waits until no signal in `numbers` is pending for the process or any of its threads: each was
  // taken by a handler or its default action. False after 10 s.
  bool delivered(std::initializer_list<int> numbers) {
    std::uint64_t mask = 0;
    for (int number : numbers) mask |= std::uint64_t{1} << (number - 1);
    const std::string proc = "/proc/" + std::to_string(pid_);
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(1ms)) {
      if ((pending(proc + "/status", "ShdPnd:") & mask) != 0) continue;
      bool quiet = true;
      std::error_code error;
      for (const auto& task : std::filesystem::directory_iterator(proc + "/task", error)) {
        if ((pending(task.path() / "status", "SigPnd:") & mask) != 0) quiet = false;
      }
      if (quiet) return true;
    }
    return false;
  }

  // The wait status once the process ended.
  // The hex mask after `key` in a /proc status file (0 when the file is gone).
  static std::uint64_t pending(const std::filesystem::path& status, std::string_view key) {
    std::ifstream in(status);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with(key)) return std::stoull(line.substr(key.size()), nullptr, 16);
    }
    return 0;
  }

  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
};

struct SignalCase {
  const char* name;
  std::vector<int> sent;
  const char* end;
  friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

class Termination : public ::testing::TestWithParam<SignalCase> {};

TEST_P(Termination, EndsWithTheSignalThatWinsAndSurvivesLaterOnes) {
  Child child({"wait"});
  ASSERT_EQ(child.line(), "ready");
  for (int number : GetParam().sent) child.send(number);
  // Every signal is recorded before the wait begins.
  const std::string seen = "seen " + std::to_string(GetParam().sent.size());
  child.say(seen);
  ASSERT_EQ(child.line(), seen);
  child.say("go");
  EXPECT_EQ(child.line(), "waiting");
  EXPECT_EQ(child.line(), GetParam().end);

  // Later signals neither end the process nor are lost on the way to its normal exit.
  child.send(SIGTERM);
  child.send(SIGINT);
  child.send(SIGTERM);
  ASSERT_TRUE(child.delivered({SIGTERM, SIGINT}));
  child.say("exit");
  EXPECT_EQ(child.line(), "still here");
  int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Termination,
    ::testing::Values(SignalCase{"Interrupt", {SIGINT}, "Interrupt"},
                      SignalCase{"Terminate", {SIGTERM}, "Terminate"},
                      SignalCase{"InterruptThenTerminate", {SIGINT, SIGTERM}, "Terminate"},
                      SignalCase{"TerminateThenInterrupt", {SIGTERM, SIGINT}, "Terminate"}),
    vey_test::ByName{});

TEST(Termination, ASignalArrivingDuringTheWaitEndsIt) {
  Child child({"wait"});
  ASSERT_EQ(child.line(), "ready");
  child.say("go");
  ASSERT_EQ(child.line(), "waiting");
  child.send(SIGINT);
  EXPECT_EQ(child.line(), "Interrupt");
  child.say("exit");
  EXPECT_EQ(child.line(), "still here");
  EXPECT_EQ(child.wait(), 0);
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> args;
  std::string stderr_text;
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, PrintsExactlyTheRefusalAndTheUsageAndReturnsTwo) {
  std::vector<std::string> args = GetParam().args;
  args.emplace_back(kUsage);
  Child child(args);
  int status = child.wait();
  EXPECT_EQ(child.all_of_stderr(), GetParam().stderr_text + std::string(kUsage) + "\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, Refusal,
    ::testing::Values(
        RefusalCase{"Missing", {"missing"}, "vey: an argument is missing\n"},
        RefusalCase{"Unparsable", {"unparsable", "--colour"}, "vey: cannot parse the argument --colour\n"},
        // Invalid UTF-8: a lone continuation byte, a truncated sequence before ASCII, an overlong
        // form and a surrogate; each maximal invalid part becomes one U+FFFD.
        RefusalCase{"NotUtf8",
                    {"unparsable", "a\x80z\xE2\x82!\xC0\xAF\xED\xA0\x80\xC3\xA9"},
                    "vey: cannot parse the argument a\uFFFDz\uFFFD!\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\u00E9\n"}),
    vey_test::ByName{});

TEST(SignalError, FormsNameTheSignalAndTheOsFailure) {
  using vey_common::signal::Signal;
  const vey_common::signal::SignalError failed{Signal::Interrupt, vey_common::error::IoFailure::os(EINVAL)};
  EXPECT_EQ(vey_common::error::compact(vey_common::error::json(failed)),
            R"x({"signal":"Interrupt","source":{"kind":"InvalidInput","message":"Invalid argument (os error 22)",)x"
            R"x("os_code":22}})x");
  EXPECT_EQ(vey_common::error::debug_text(failed),
            R"x(SignalError { signal: Interrupt, source: IoFailure { kind: InvalidInput, os_code: Some(22), )x"
            R"x(message: "Invalid argument (os error 22)" } })x");
  EXPECT_EQ(vey_common::error::json(Signal::Terminate), "Terminate");
}

}  // namespace
