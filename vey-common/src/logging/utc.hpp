#pragma once
// UTC time texts for file names and log lines, from a plain day count (no time-zone data).
#include <chrono>
#include <cstdint>
#include <string>

namespace vey_common::logging {

struct CivilTime {
  std::int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
  unsigned hour;
  unsigned minute;
  unsigned second;
};

// The proleptic Gregorian date and time of `secs` seconds since 1970-01-01T00:00:00Z (negative
// before it).
[[nodiscard]] CivilTime civil_time(std::int64_t secs) noexcept;

// "YYYY-MM-DDTHH{sep1}MM{sep1}SS{sep2}NNNNNNNNNZ".
[[nodiscard]] std::string utc_text(std::uint64_t secs, std::uint32_t nanos, char sep1, char sep2);

// `utc_text` with '-' for both separators; a time before 1970 gives the epoch's text.
[[nodiscard]] std::string utc_name(std::chrono::system_clock::time_point time);

// Appends "YYYY-MM-DDTHH:MM:SS.uuuuuuZ" for `unix_nanos` nanoseconds since the epoch.
void append_timestamp(std::string& out, std::int64_t unix_nanos);

}  // namespace vey_common::logging
