/*
 * Converts second and nanosecond counts to UTC dates and texts with integer arithmetic alone.
 * civil_time handles signed seconds and serves append_timestamp, which fills a stack buffer by
 * hand; utc_text repeats the day arithmetic unsigned and serves utc_name. All of them count years
 * from 1 March, so a leap day falls at the end of the counted year.
 */
#include "vey-common/src/logging/utc.hpp"

#include <fmt/format.h>

namespace vey_common::logging {

CivilTime civil_time(std::int64_t secs) noexcept {
  std::int64_t days = secs / 86400;
  std::int64_t rest = secs % 86400;
  // Division truncates toward zero, so a negative remainder borrows a day: secs = -1 becomes day
  // -1, rest 86399, which is 23:59:59.
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  // The civil-from-days conversion; eras are 400-year blocks starting on 0000-03-01.
  const std::int64_t z = days + 719468;
  // The shift by 146096 makes the division round down for negative z: z = -1 gives era -1 and doe
  // 146096, the era's last day.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing, so the result stays in 0..399: doe 146096 gives
  // 145999 / 365 = 399.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March = 0. Day 0 of 1970 has doy 306, so mp = 1532 / 153 = 10, day = 306 -
  // 306 + 1 = 1 and month = 1.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the civil year after the counted one: 369 + 1600 + 1 = 1970.
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return CivilTime{year,
                   month,
                   day,
                   static_cast<unsigned>(rest / 3600),
                   static_cast<unsigned>(rest % 3600 / 60),
                   static_cast<unsigned>(rest % 60)};
}

std::string utc_text(std::uint64_t secs, std::uint32_t nanos, char sep1, char sep2) {
  // Seconds beyond the signed range are left to the day arithmetic in unsigned form.
  const std::uint64_t days = secs / 86400;
  const std::uint64_t rest = secs % 86400;
  const std::uint64_t z = days + 719468;
  const std::uint64_t era = z / 146097;
  const std::uint64_t doe = z - era * 146097;
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::uint64_t mp = (5 * doy + 2) / 153;
  const std::uint64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::uint64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::uint64_t year = yoe + 400 * era + (month <= 2 ? 1 : 0);
  return fmt::format("{:04}-{:02}-{:02}T{:02}{}{:02}{}{:02}{}{:09}Z", year, month, day, rest / 3600, sep1,
                     rest % 3600 / 60, sep1, rest % 60, sep2, nanos);
}

std::string utc_name(std::chrono::system_clock::time_point time) {
  const auto since = time.time_since_epoch();
  // A negative count would wrap to a huge number in the unsigned cast below.
  if (since < std::chrono::system_clock::duration::zero()) {
    return utc_text(0, 0, '-', '-');
  }
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
  return utc_text(static_cast<std::uint64_t>(secs.count()), static_cast<std::uint32_t>(nanos.count()), '-', '-');
}

void append_timestamp(std::string& out, std::int64_t unix_nanos) {
  std::int64_t secs = unix_nanos / 1'000'000'000;
  std::int64_t nanos = unix_nanos % 1'000'000'000;
  // Same borrow as in civil_time: -1 ns becomes second -1 and 999999999 ns.
  if (nanos < 0) {
    nanos += 1'000'000'000;
    secs -= 1;
  }
  const CivilTime t = civil_time(secs);
  char buffer[48];
  // Two digits per field, as the line layout asks; written by hand because it runs for every line.
  char* p = buffer;
  auto two = [&p](unsigned v) {
    *p++ = static_cast<char>('0' + v / 10);
    *p++ = static_cast<char>('0' + v % 10);
  };
  // `two` is right only for values below 100, so other years go through fmt.
  if (t.year >= 0 && t.year <= 9999) {
    const auto y = static_cast<unsigned>(t.year);
    two(y / 100);
    two(y % 100);
  } else {
    const auto text = fmt::format("{:04}", t.year);
    for (char c : text) *p++ = c;
  }
  *p++ = '-';
  two(t.month);
  *p++ = '-';
  two(t.day);
  *p++ = 'T';
  two(t.hour);
  *p++ = ':';
  two(t.minute);
  *p++ = ':';
  two(t.second);
  *p++ = '.';
  // Truncates, never rounds up. Digits are filled from the right, which keeps leading zeros: 5000
  // ns gives 000005.
  unsigned micros = static_cast<unsigned>(nanos / 1000);
  for (int i = 5; i >= 0; --i) {
    p[i] = static_cast<char>('0' + micros % 10);
    micros /= 10;
  }
  p += 6;
  *p++ = 'Z';
  out.append(buffer, static_cast<std::size_t>(p - buffer));
}

}  // namespace vey_common::logging
