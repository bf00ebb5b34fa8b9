/*
 * Resolves a parsed command line into the folders and attempt of this run, and builds the
 * arguments for the process that follows it. The successor gets the resolved data folder through
 * --data-dir, so it works in the same folder without applying the default rule again.
 */
#include "vey-client/src/command_line/launch.hpp"

#include "vey-client/src/os/linux/folders.hpp"
#include "vey-common/src/error/try.hpp"

namespace vey_client::command_line {

namespace fs = std::filesystem;

std::expected<Launch, os::linux::DataDirError> Launch::make(const CommandLine& line) { return make(line, os::linux::current_exe()); }

std::expected<Launch, os::linux::DataDirError> Launch::make(
    const CommandLine& line, const std::expected<fs::path, vey_common::error::IoFailure>& executable) {
  // Needed even when --data-dir is given, because the assets folder is derived from it.
  const fs::path exe = VEY_TRY(executable, vey_common::error::into<os::linux::data_dir_error::NoExecutable>);
  fs::path data_dir;
  if (line.data_dir) {
    data_dir = *line.data_dir;
  } else {
    data_dir = VEY_TRY(os::linux::default_data_dir(exe));
  }
  return Launch{
      .data_dir = std::move(data_dir),
      .assets_dir = os::linux::resources_dir(exe) / kAssetsFolder,
      .attempt = line.attempt,
      .foreground = line.foreground,
      .after_device_lost = line.after_device_lost,
  };
}

// The attempt must be 2 or more: CommandLine::parse refuses anything lower, and refuses both flags
// without --attempt.
std::vector<std::string> Launch::successor(std::uint32_t attempt, bool foreground, bool after_device_lost) const {
  std::vector<std::string> args{std::string(kDataDirOption), data_dir.native(), std::string(kAttemptOption),
                                std::to_string(attempt)};
  if (foreground) args.emplace_back(kForegroundOption);
  if (after_device_lost) args.emplace_back(kAfterDeviceLostOption);
  return args;
}

}  // namespace vey_client::command_line
