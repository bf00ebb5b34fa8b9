/*
 * Checks UTC text made from seconds and nanoseconds, from a clock time point, and from signed
 * nanoseconds. Times before 1970 are treated differently: utc_name clamps them to the epoch, while
 * append_timestamp writes the real earlier date.
 */
#include <gtest/gtest.h>

#include "vey-common/src/logging/utc.hpp"

namespace vey_common::logging {
namespace {

TEST(UtcText, CivilDatesOfKnownInstants) {
  // The cases sit on calendar edges: 951782400 starts 29 February 2000, and 951868799, which is
  // 86399 later, is that day's last second.
  const struct {
    std::uint64_t secs;
    std::uint32_t nanos;
    char sep1, sep2;
    const char* text;
  } cases[] = {
      {0, 0, '-', '-', "1970-01-01T00-00-00-000000000Z"},
      {951782400, 5, ':', '.', "2000-02-29T00:00:00.000000005Z"},
      {951868799, 999999999, ':', '.', "2000-02-29T23:59:59.999999999Z"},
      {1709251199, 0, '-', '-', "2024-02-29T23-59-59-000000000Z"},
      {4102444799, 0, ':', '.', "2099-12-31T23:59:59.000000000Z"},
      {253402300799, 0, ':', '.', "9999-12-31T23:59:59.000000000Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(utc_text(c.secs, c.nanos, c.sep1, c.sep2), c.text) << c.secs;
}

TEST(UtcText, NamesBeforeTheEpochAreTheEpoch) {
  const auto before = std::chrono::system_clock::time_point(std::chrono::seconds(-1));
  EXPECT_EQ(utc_name(before), "1970-01-01T00-00-00-000000000Z");
  const auto after = std::chrono::system_clock::time_point(std::chrono::seconds(86400) + std::chrono::nanoseconds(7));
  EXPECT_EQ(utc_name(after), "1970-01-02T00-00-00-000000007Z");
}

TEST(Timestamp, MicrosecondsOfLogLines) {
  const struct {
    // Digits below a microsecond are cut, not rounded: 1999 gives .000001. Negative values round
    // down, so -1 lands in the last microsecond of 1969.
    std::int64_t nanos;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000000Z"},
      {1'999, "1970-01-01T00:00:00.000001Z"},
      {-1, "1969-12-31T23:59:59.999999Z"},
      {1'709'251'199'123'456'789, "2024-02-29T23:59:59.123456Z"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_timestamp(out, c.nanos);
    EXPECT_EQ(out, c.text);
  }
}

}  // namespace
}  // namespace vey_common::logging
