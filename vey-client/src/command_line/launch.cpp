#include "vey-client/src/command_line/launch.hpp"

#include "vey-client/src/os/imp/folders.hpp"
#include "vey-common/src/error/try.hpp"

namespace vey_client::command_line {

namespace fs = std::filesystem;

std::expected<Launch, DataDirError> Launch::make(const CommandLine& line) { return make(line, os::imp::current_exe()); }

std::expected<Launch, DataDirError> Launch::make(
    const CommandLine& line, const std::expected<fs::path, vey_common::error::IoFailure>& executable) {
  const fs::path exe = VEY_TRY(executable, vey_common::error::into<data_dir_error::NoExecutable>);
  fs::path data_dir;
  if (line.data_dir) {
    data_dir = *line.data_dir;
  } else {
    data_dir = VEY_TRY(os::imp::default_data_dir(exe));
  }
  return Launch{
      .data_dir = std::move(data_dir),
      .assets_dir = os::imp::resources_dir(exe) / ASSETS_FOLDER,
      .attempt = line.attempt,
      .foreground = line.foreground,
      .after_device_lost = line.after_device_lost,
  };
}

}  // namespace vey_client::command_line
