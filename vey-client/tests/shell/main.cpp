// The tests' entry. A test of the supervisor starts a run, and a run is once per process: it sets
// the process's global logging, its panic hook and its data-parallel pool, which stay until the
// process ends. So each test runs in a process of its own. Asked for one test (as CTest asks), this
// process runs it. Asked for more (the whole program, shuffled or a shard of it), it lists them and
// starts itself once per test, one after the other (the tests share the one display), in the
// order a shuffle with the run's seed gives, and says which failed. The processes still share the
// program's HOME, where a test that leaves a file is found as in any whole run.
// As the program does, a process leaves by std::_Exit once its test ran: a run leaves threads
// behind on purpose (stuck ones among them), and static destructors must not run under them.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "vey-common/tests/helpers/spawn.hpp"

extern char** environ;

namespace {

constexpr const char* kSelf = "/proc/self/exe";

// The sharding protocol's variables: a shard's tests are chosen here, and each of its processes
// runs the one test it names.
constexpr std::string_view kShardVariables[] = {"GTEST_TOTAL_SHARDS=", "GTEST_SHARD_INDEX=",
                                                "GTEST_SHARD_STATUS_FILE="};

// The arguments that choose or order the tests, which the per-test processes replace.
bool chooses_tests(std::string_view arg) {
  for (std::string_view flag : {"--gtest_filter=", "--gtest_shuffle", "--gtest_random_seed=", "--gtest_repeat=",
                                "--gtest_list_tests"}) {
    if (arg.starts_with(flag)) return true;
  }
  return false;
}

// The protocol's numbers of this shard, or 0 of 1 when the run is not sharded.
int shard_number(const char* variable, int otherwise) {
  const char* value = std::getenv(variable);
  return value != nullptr ? std::atoi(value) : otherwise;
}

// "Suite.Case" of every test that the arguments and this shard choose, in listing order. The
// listing names every test the filter lets through, and GoogleTest deals them to the shards in
// that order, one each in turn.
std::vector<std::string> chosen_tests(const std::vector<std::string>& args) {
  std::vector<std::string> listing_args = args;
  listing_args.emplace_back("--gtest_list_tests");
  const auto listed = vey_common::testing::run_process(kSelf, listing_args, environ);
  if (listed.exit_code() != 0) {
    std::fprintf(stderr, "vey: the tests could not be listed:\n%s", listed.err.c_str());
    std::_Exit(1);
  }
  const int shards = std::max(shard_number("GTEST_TOTAL_SHARDS", 1), 1);
  const int shard = shard_number("GTEST_SHARD_INDEX", 0);
  std::vector<std::string> names;
  std::string suite;
  int dealt = 0;
  std::size_t at = 0;
  while (at < listed.out.size()) {
    const std::size_t end = std::min(listed.out.find('\n', at), listed.out.size());
    std::string line = listed.out.substr(at, end - at);
    at = end + 1;
    // A parameterised case's value follows its name as a comment.
    line = line.substr(0, line.find("  #"));
    if (line.empty()) continue;
    if (line.front() != ' ') {
      suite = line;
    } else if (dealt++ % shards == shard) {
      names.push_back(suite + line.substr(line.find_first_not_of(' ')));
    }
  }
  return names;
}

// Runs this program for the one test `name`, its outputs on ours: whether it passed.
bool passes_alone(const std::string& name, const std::vector<std::string>& args) {
  std::vector<std::string> own = {kSelf, "--gtest_filter=" + name};
  for (const std::string& arg : args) {
    if (!chooses_tests(arg)) own.push_back(arg);
  }
  std::vector<char*> argv;
  for (std::string& arg : own) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view pair = *e;
    if (std::ranges::none_of(kShardVariables, [&](std::string_view v) { return pair.starts_with(v); })) {
      envp.push_back(*e);
    }
  }
  envp.push_back(nullptr);
  std::fflush(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, kSelf, nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int run_each_alone(std::vector<std::string> names, const std::vector<std::string>& args) {
  // The protocol's proof that this program shards, which its own run would otherwise write.
  if (const char* status = std::getenv("GTEST_SHARD_STATUS_FILE")) std::ofstream{status};
  if (GTEST_FLAG_GET(shuffle)) {
    std::mt19937 order(static_cast<std::mt19937::result_type>(GTEST_FLAG_GET(random_seed)));
    std::ranges::shuffle(names, order);
    std::printf("Note: each test runs in a process of its own, in an order shuffled with seed %d\n",
                static_cast<int>(GTEST_FLAG_GET(random_seed)));
  }
  std::vector<std::string> failed;
  for (const std::string& name : names) {
    if (!passes_alone(name, args)) failed.push_back(name);
  }
  std::printf("[==========] %zu tests ran, each in a process of its own.\n", names.size());
  std::printf("[  PASSED  ] %zu tests.\n", names.size() - failed.size());
  for (const std::string& name : failed) std::printf("[  FAILED  ] %s\n", name.c_str());
  if (!failed.empty()) std::printf("%zu FAILED TESTS\n", failed.size());
  return failed.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  ::testing::InitGoogleTest(&argc, argv);
  int result = 0;
  if (GTEST_FLAG_GET(list_tests)) {
    result = RUN_ALL_TESTS();
  } else if (auto names = chosen_tests(args); names.size() <= 1) {
    result = RUN_ALL_TESTS();
  } else {
    result = run_each_alone(std::move(names), args);
  }
  std::fflush(nullptr);
  std::_Exit(result);
}
