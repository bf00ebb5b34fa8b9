// The resolved launch: the folders this run works in and the attempt it is. Built once at start-up
// from the command line, then owned by the supervisor for the whole run; the inner app and the play
// root read it, the run's end builds a successor's arguments from it.
//
//   auto launch = Launch::make(line);
//   if (!launch) show_notice(player_notice::CantFindDirectory{launch.error()}, line.quiet());
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vey-client/src/command_line/command_line.hpp"
#include "vey-client/src/os/linux/data_dir_error.hpp"
#include "vey-common/src/error/io_failure.hpp"

namespace vey_client::command_line {

// The assets folder's name inside the resources.
inline constexpr std::string_view kAssetsFolder = "assets";

struct Launch {
  std::filesystem::path data_dir;    // --data-dir as given, else the default data folder
  std::filesystem::path assets_dir;  // <resources beside the program>/assets, not normalised
  std::uint32_t attempt = 1;         // never 0
  bool foreground = false;
  bool after_device_lost = false;

  // Asks for the program's own path first (`NoExecutable`), then takes the data folder from the
  // command line or the default rule (`NoHome`). Nothing is created or checked on disk.
  [[nodiscard]] static std::expected<Launch, os::linux::DataDirError> make(const CommandLine& line);
  // The same with the program's path as looked up by the caller.
  [[nodiscard]] static std::expected<Launch, os::linux::DataDirError> make(
      const CommandLine& line, const std::expected<std::filesystem::path, vey_common::error::IoFailure>& executable);

  // A successor's arguments after the program's name: "--data-dir" and this run's resolved folder
  // (its bytes as they are, also when it came from the default rule), "--attempt" and `attempt` in
  // decimal, then "--foreground" and "--after-device-lost" when set.
  [[nodiscard]] std::vector<std::string> successor(std::uint32_t attempt, bool foreground, bool after_device_lost) const;
};

}  // namespace vey_client::command_line
