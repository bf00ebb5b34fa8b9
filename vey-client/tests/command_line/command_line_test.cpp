#include "vey-client/src/command_line/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vey-client/tests/support/stderr_capture.hpp"
#include "vey-common/tests/helpers/case_name.hpp"

namespace vey_client::command_line {
namespace {

using Args = std::vector<std::string>;

// The arguments of a case, as a shell would show them.
std::string shown_args(const Args& args) {
  std::string shown;
  for (const std::string& a : args) shown += (shown.empty() ? "'" : " '") + a + "'";
  return shown;
}

// A case's test name: its place in the table, then its arguments' letters and digits.
struct ByArgs {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    std::string joined;
    for (const std::string& a : info.param.args) joined += a + " ";
    return std::to_string(info.index) + "_" + vey_test::case_name(joined);
  }
};

constexpr std::string_view kUsageLine =
    "usage: vey-client [--data-dir <path>] [--attempt <n> [--foreground] [--after-device-lost]]\n";

struct Refusal {
  Args args;
  std::string named;  // the argument text the refusal names, as printed
  friend void PrintTo(const Refusal& c, std::ostream* os) { *os << shown_args(c.args); }
};

class Refused : public ::testing::TestWithParam<Refusal> {};

// Each refusal names one argument; `Usage::refuse` prints it and the usage line, and gives 2.
TEST_P(Refused, NamesItsArgumentAndPrintsTheUsageLine) {
  const Refusal& c = GetParam();
  const auto line = CommandLine::parse(c.args);
  ASSERT_FALSE(line.has_value());
  testing::StderrCapture capture;
  const std::uint8_t code = line.error().refuse(kUsage);
  EXPECT_EQ(capture.take(), "vey: cannot parse the argument " + c.named + "\n" + std::string(kUsageLine));
  EXPECT_EQ(code, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refused,
    ::testing::Values(
        // attempt values: 0 and 1 are not successors, 2^32 overflows, signs and spaces are not digits
        Refusal{{"--attempt", "1"}, "1"}, Refusal{{"--attempt", "0"}, "0"},
        Refusal{{"--attempt", "4294967296"}, "4294967296"},
        Refusal{{"--attempt", "99999999999999999999999"}, "99999999999999999999999"},
        Refusal{{"--attempt", "-2"}, "-2"}, Refusal{{"--attempt", "+"}, "+"}, Refusal{{"--attempt", ""}, ""},
        Refusal{{"--attempt", " 2"}, " 2"}, Refusal{{"--attempt", "2 "}, "2 "}, Refusal{{"--attempt", "++2"}, "++2"},
        Refusal{{"--attempt", "0x2"}, "0x2"}, Refusal{{"--attempt", "\xd9\xa2"}, "\xd9\xa2"},  // ARABIC-INDIC TWO
        // missing values and repeats
        Refusal{{"--attempt"}, "--attempt"}, Refusal{{"--data-dir"}, "--data-dir"},
        Refusal{{"--data-dir", "a", "--data-dir", "b"}, "--data-dir"},
        Refusal{{"--data-dir", "a", "--data-dir"}, "--data-dir"},
        Refusal{{"--attempt", "2", "--attempt", "3"}, "--attempt"},
        Refusal{{"--attempt", "2", "--attempt", "1"}, "1"},  // a bad second value is named itself
        Refusal{{"--attempt", "2", "--foreground", "--foreground"}, "--foreground"},
        Refusal{{"--attempt", "2", "--after-device-lost", "--after-device-lost"}, "--after-device-lost"},
        // flags without --attempt, checked after the last argument
        Refusal{{"--foreground"}, "--foreground"},
        Refusal{{"--foreground", "--after-device-lost"}, "--foreground"},
        Refusal{{"--after-device-lost", "--foreground"}, "--foreground"},
        Refusal{{"--after-device-lost"}, "--after-device-lost"},
        Refusal{{"--after-device-lost", "--data-dir", "x"}, "--after-device-lost"},
        // no other forms
        Refusal{{"--data-dir=/x"}, "--data-dir=/x"}, Refusal{{"--attempt=2"}, "--attempt=2"},
        Refusal{{"--data"}, "--data"}, Refusal{{"-h"}, "-h"}, Refusal{{"game"}, "game"}, Refusal{{""}, ""},
        Refusal{{"--DATA-DIR", "x"}, "--DATA-DIR"},
        // the first refusal ends the walk
        Refusal{{"bogus", "--attempt", "1"}, "bogus"}, Refusal{{"--attempt", "1", "bogus"}, "1"},
        Refusal{{"--foreground", "bogus"}, "bogus"},
        // bytes that are not UTF-8 are shown with U+FFFD for each maximal invalid sequence
        Refusal{{"a\xff" "b"}, "a\xef\xbf\xbd" "b"}, Refusal{{"--attempt", "\xc3"}, "\xef\xbf\xbd"},
        Refusal{{"\xe2\x82"}, "\xef\xbf\xbd"}),
    ByArgs{});

struct Accepted {
  Args args;
  CommandLine line;
  bool quiet;
  friend void PrintTo(const Accepted& c, std::ostream* os) { *os << shown_args(c.args); }
};

class Parsed : public ::testing::TestWithParam<Accepted> {};

TEST_P(Parsed, GivesTheLineAndItsQuietFlag) {
  const Accepted& c = GetParam();
  const auto line = CommandLine::parse(c.args);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, c.line);
  EXPECT_EQ(line->quiet(), c.quiet);
}

CommandLine with(std::optional<std::filesystem::path> data_dir, std::uint32_t attempt, bool foreground,
                 bool after_device_lost) {
  return CommandLine{std::move(data_dir), attempt, foreground, after_device_lost};
}

INSTANTIATE_TEST_SUITE_P(
    Table, Parsed,
    ::testing::Values(
        Accepted{{}, with(std::nullopt, 1, false, false), false},
        Accepted{{"--attempt", "+2"}, with(std::nullopt, 2, false, false), true},
        Accepted{{"--attempt", "0002"}, with(std::nullopt, 2, false, false), true},
        Accepted{{"--attempt", "4294967295"}, with(std::nullopt, 4294967295u, false, false), true},
        // the data folder takes the next argument whatever it is
        Accepted{{"--data-dir", "--attempt"}, with("--attempt", 1, false, false), false},
        Accepted{{"--data-dir", "--foreground"}, with("--foreground", 1, false, false), false},
        Accepted{{"--data-dir", ""}, with("", 1, false, false), false},
        Accepted{{"--data-dir", "dir\xff"}, with("dir\xff", 1, false, false), false},
        // quiet: a successor without --foreground
        Accepted{{"--attempt", "3"}, with(std::nullopt, 3, false, false), true},
        Accepted{{"--attempt", "3", "--foreground"}, with(std::nullopt, 3, true, false), false},
        Accepted{{"--foreground", "--attempt", "3"}, with(std::nullopt, 3, true, false), false},
        Accepted{{"--after-device-lost", "--data-dir", "/d", "--attempt", "2"}, with("/d", 2, false, true), true},
        Accepted{{"--data-dir", "/d", "--attempt", "2", "--foreground", "--after-device-lost"},
                 with("/d", 2, true, true), false}),
    ByArgs{});

}  // namespace
}  // namespace vey_client::command_line
