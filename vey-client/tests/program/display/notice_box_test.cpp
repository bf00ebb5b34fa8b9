// A notice shown on a display: the same line on standard error, then the alert "Korvane" that waits
// until the player dismisses it. Needs an X display (Xvfb in the test script); skipped without one.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "vey-client/tests/program/process.hpp"

namespace vey_client::testing {
namespace {

using namespace std::chrono_literals;

std::string command_output(const std::string& command) {
  std::string out;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
  ::pclose(pipe);
  return out;
}

// The id of a top-level window named exactly `name`. xwininfo prints names as UTF-8, which
// `xdotool search --name` does not match.
std::optional<std::string> window_named(const std::string& name) {
  const std::string tree = command_output("xwininfo -root -tree");
  const std::regex line("(0x[0-9a-f]+) \"" + name + "\":");
  std::smatch match;
  if (std::regex_search(tree, match, line)) return match[1].str();
  return std::nullopt;
}

TEST(NoticeBox, IsTitledKorvaneAndWaitsUntilDismissed) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  Layout layout;
  // Without a home the start-up notice comes before any run exists.
  const Environment env = Environment::of_test().without("HOME").without("XDG_DATA_HOME");
  std::optional<Ended> ended;  // read only after the join
  std::atomic<bool> over{false};
  std::thread client([&] {
    ended = run_program(layout.program(), {}, env);
    over = true;
  });

  std::optional<std::string> box;
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (!(box = window_named("Korvane")) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(50ms);  // the box has no event this process could wait on
  }
  ASSERT_TRUE(box.has_value()) << "no alert appeared";
  EXPECT_FALSE(over.load()) << "the process ended before its alert was dismissed";
  EXPECT_EQ(std::system(("xdotool windowfocus --sync " + *box + " key Return").c_str()), 0);
  client.join();
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->exit_code(), 1);
  EXPECT_EQ(ended->err, "The game can't find your home folder.\n");
}

}  // namespace
}  // namespace vey_client::testing
