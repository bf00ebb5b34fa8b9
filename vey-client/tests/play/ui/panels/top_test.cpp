// The top bar's network lines: each problem's words with its figure and the threshold it crossed,
// and the one-decimal figures they are written with.
#include "vey-client/src/play/ui/panels/top.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace vey_client::play::ui::panels::top {
namespace {

namespace problem = session::watch::problem;
using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(TopBarNumber, KeepsOneDecimalAndDropsATrailingZero) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {10.0f, "10"}, {12.5f, "12.5"}, {0.0f, "0"}, {0.8f, "0.8"},
      {9.96f, "10"},    // rounds up into a whole number, whose ".0" goes too
      {100.04f, "100"}, {0.05f, "0.1"},  // the float just above 0.05 rounds up
      {1234567.0f, "1234567"},
  };
  for (const auto& c : cases) EXPECT_EQ(number(c.value), c.text) << c.value;
}

TEST(TopBarProblemLine, NamesTheFigureAndTheThresholdOfEachProblem) {
  const struct {
    session::watch::Problem problem;
    const char* line;
  } cases[] = {
      {problem::Loss{0.125f}, "Loss 12.5% (over 10%). At a furball's peak some missiles may go missing."},
      {problem::Bitrate{800'000}, "Connection 0.8 Mbit/s (under 1 Mbit/s). Vov ships update less often."},
      {problem::Bitrate{0}, "Connection 0 Mbit/s (under 1 Mbit/s). Vov ships update less often."},
      // Whole milliseconds, rounded down, in both places.
      {problem::RoundTrip{microseconds(123'999)},
       "Round trip 123 ms (ideal under 100 ms). Your orders apply and answer about 123 ms after you give them."},
      {problem::RoundTrip{milliseconds(2'500)},
       "Round trip 2500 ms (ideal under 100 ms). Your orders apply and answer about 2500 ms after you give them."},
  };
  for (const auto& c : cases) EXPECT_EQ(problem_line(c.problem), c.line);
}

}  // namespace
}  // namespace vey_client::play::ui::panels::top
