// Where the client keeps its files on Linux, in place of the user's Application Support folder and
// the application bundle:
//
//   application support   $XDG_DATA_HOME when set and absolute, else $HOME/.local/share
//   data folder           <application support>/korvane          (unless --data-dir names another)
//   lock folder           <application support>/korvane/user-lock (whatever --data-dir says)
//   resources             <the program's folder>/../share/korvane (bin/ and share/ of one prefix)
//
// The home is read from the environment only, never from the user database, so that a test that
// takes HOME away sees `NoHome`. Every test sets HOME and XDG_DATA_HOME to folders of its own:
// clients that share an application support folder exclude each other through its lock folder.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "vey-client/src/os/linux/data_dir_error.hpp"
#include "vey-common/src/error/io_failure.hpp"

namespace vey_client::os::linux {

// The application's own folder under the application support folder.
inline constexpr std::string_view kApplicationFolder = "korvane";
inline constexpr std::string_view kUserLockFolder = "user-lock";
// The resources of an installation, relative to the folder that holds the program.
inline constexpr std::string_view kResourcesFromProgramFolder = "../share/korvane";

// The folder that would hold the application's folder: `xdg_data_home` when it is absolute, else
// `home` joined with ".local/share" when that is absolute, else `NoHome`.
[[nodiscard]] std::expected<std::filesystem::path, os::linux::DataDirError> application_support(
    const std::optional<std::filesystem::path>& home, const std::optional<std::filesystem::path>& xdg_data_home);

// The same from this process's HOME and XDG_DATA_HOME (an empty variable counts as unset).
[[nodiscard]] std::expected<std::filesystem::path, os::linux::DataDirError> application_support();

// <application support>/korvane. The executable's path plays no part on this platform.
[[nodiscard]] std::expected<std::filesystem::path, os::linux::DataDirError> default_data_dir(
    const std::filesystem::path& executable);

// <application support>/korvane/user-lock.
[[nodiscard]] std::expected<std::filesystem::path, os::linux::DataDirError> user_lock_dir();

// The running program's own path, symbolic links resolved (/proc/self/exe): a program reached
// through a symbolic link finds the resources beside its real file.
[[nodiscard]] std::expected<std::filesystem::path, vey_common::error::IoFailure> current_exe();

// The folder that stands in for the bundle's "Resources": `executable`'s folder joined with
// "../share/korvane", not normalised.
[[nodiscard]] std::filesystem::path resources_dir(const std::filesystem::path& executable);

}  // namespace vey_client::os::linux
