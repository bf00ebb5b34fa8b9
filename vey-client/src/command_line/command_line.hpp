// The client's command line. A first start has no arguments, or only `--data-dir`; a successor
// that this process starts after a failure also carries `--attempt` and the flags that only make
// sense with it.
//
//   std::vector<std::string> args(argv + 1, argv + argc);   // any bytes, not only UTF-8
//   auto line = CommandLine::parse(args);
//   if (!line) return line.error().refuse(kUsage);          // exit code 2, the refusal on stderr
//   const bool quiet = line->quiet();
//
// Options are matched byte for byte: no "=" forms, no abbreviations, no short options, no free
// arguments. The first refusal ends the walk and names one argument text.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vey-common/src/command_line/command_line.hpp"

namespace vey_client::command_line {

inline constexpr std::string_view kDataDirOption = "--data-dir";
inline constexpr std::string_view kAttemptOption = "--attempt";
inline constexpr std::string_view kForegroundOption = "--foreground";
inline constexpr std::string_view kAfterDeviceLostOption = "--after-device-lost";
inline constexpr std::string_view kUsage =
    "usage: vey-client [--data-dir <path>] [--attempt <n> [--foreground] [--after-device-lost]]";

struct CommandLine {
  // The value of `--data-dir`, as given: not checked to exist, not required to be UTF-8.
  std::optional<std::filesystem::path> data_dir;
  // The value of `--attempt` (2 or more), or 1 for a first start. Never 0.
  std::uint32_t attempt = 1;
  bool foreground = false;
  bool after_device_lost = false;

  // `args` are the process's arguments after the program name.
  //   --data-dir <any>       takes the next argument whatever it is, even "--attempt"
  //   --attempt <n>          n: optional "+", then decimal digits, within 32 bits, at least 2
  //   --foreground, --after-device-lost   only together with --attempt
  // A repeated option is refused by its name (a repeated --data-dir or --attempt only once its
  // value was taken, so a bad second value is named itself); an option missing its value, by its
  // name; a bad attempt value or an unknown argument, by itself.
  [[nodiscard]] static std::expected<CommandLine, vey_common::command_line::Usage> parse(
      std::span<const std::string> args);

  // A successor without `--foreground` does not raise its notices above other windows.
  [[nodiscard]] bool quiet() const noexcept { return attempt != 1 && !foreground; }

  friend bool operator==(const CommandLine&, const CommandLine&) = default;
};

}  // namespace vey_client::command_line
