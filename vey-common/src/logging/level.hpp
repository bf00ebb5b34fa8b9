#pragma once
// Severity levels of log events and spans, least severe first.
#include <cstdint>
#include <string_view>

namespace vey_common::logging {

// The numbers are bit positions wherever a set of levels is kept (the recorder's bridge bits).
enum class Level : std::uint8_t { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4 };

// "TRACE", "DEBUG", "INFO", "WARN" or "ERROR".
[[nodiscard]] constexpr std::string_view level_name(Level level) noexcept {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  return "ERROR";
}

// Whether `level` is `floor` or more severe.
[[nodiscard]] constexpr bool at_least(Level level, Level floor) noexcept {
  return static_cast<std::uint8_t>(level) >= static_cast<std::uint8_t>(floor);
}

}  // namespace vey_common::logging
