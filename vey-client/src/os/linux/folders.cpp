/*
 * Derives the per-user folders from two environment variables, and the program's own path from
 * procfs. Only `variable` reads the environment, so the two-argument `application_support` depends
 * on nothing but its arguments. The data and lock folders both build on its result and pass its
 * error on. Paths are only computed here; none is created or checked for existence.
 */
#include "vey-client/src/os/linux/folders.hpp"

#include "vey-common/src/error/try.hpp"

#include <cstdlib>
#include <system_error>

namespace vey_client::os::linux {
namespace {

namespace fs = std::filesystem;
using os::linux::DataDirError;

constexpr std::string_view kHomeData = ".local/share";
constexpr std::string_view kSelfExe = "/proc/self/exe";

[[nodiscard]] std::optional<fs::path> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
}

}  // namespace

std::expected<fs::path, DataDirError> application_support(const std::optional<fs::path>& home,
                                                          const std::optional<fs::path>& xdg_data_home) {
  // A relative value is passed over, not refused: "data" with a home of "/home/u" gives
  // "/home/u/.local/share".
  if (xdg_data_home && xdg_data_home->is_absolute()) return *xdg_data_home;
  if (home && home->is_absolute()) return *home / kHomeData;
  return std::unexpected(os::linux::data_dir_error::NoHome{});
}

std::expected<fs::path, DataDirError> application_support() {
  return application_support(variable("HOME"), variable("XDG_DATA_HOME"));
}

std::expected<fs::path, DataDirError> default_data_dir(const fs::path& /*executable*/) {
  return VEY_TRY(application_support()) / kApplicationFolder;
}

std::expected<fs::path, DataDirError> user_lock_dir() {
  return VEY_TRY(application_support()) / kApplicationFolder / kUserLockFolder;
}

std::expected<fs::path, vey_common::error::IoFailure> current_exe() {
  std::error_code error;
  fs::path path = fs::read_symlink(kSelfExe, error);
  if (error) return std::unexpected(vey_common::error::IoFailure::of(error));
  return path;
}

fs::path resources_dir(const fs::path& executable) {
  // "/opt/k/bin/app" gives "/opt/k/bin/../share/korvane".
  return executable.parent_path() / kResourcesFromProgramFolder;
}

}  // namespace vey_client::os::linux
