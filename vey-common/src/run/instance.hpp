#pragma once
// Single-instance locks: an exclusive advisory lock (flock) on "instance.lock" in a folder, held for
// as long as the `Instance` keeps the file open.
//
//   auto held = VEY_TRY(Instance::take(data_folder, std::chrono::seconds(10)));
//   if (!held) { /* another process kept the lock for the whole wait */ }
//
// The descriptor is opened close-on-exec: a successor started by this process must not inherit
// the lock, or it would wait its whole wait against its own predecessor's descriptor. Lock files
// are never deleted.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "vey-common/src/error/file_error.hpp"
#include "vey-common/src/file_descriptor.hpp"

namespace vey_common::run {

inline constexpr std::string_view kInstanceLockFile = "instance.lock";

class Instance {
 public:
  // Creates the folder (with its parents) and the lock file when missing, then tries the lock at
  // once and again every millisecond until `wait` has passed (exactly one try for a wait of 0).
  // Nothing when another process held the lock throughout; a FileError (CreateDir, Create or
  // Lock) for any other failure.
  [[nodiscard]] static std::expected<std::optional<Instance>, error::FileError> take(
      const std::filesystem::path& folder, std::chrono::nanoseconds wait);

  // Closing the file (when the instance goes) releases the lock.
  Instance(Instance&& other) noexcept = default;
  Instance& operator=(Instance&& other) noexcept = default;

  [[nodiscard]] const std::filesystem::path& folder() const noexcept { return folder_; }

  // Keeps the lock until the process exits (the operating system releases it then).
  void hold_until_exit() &&;

 private:
  Instance(std::filesystem::path folder, FileDescriptor fd) noexcept : folder_(std::move(folder)), fd_(std::move(fd)) {}
  std::filesystem::path folder_;
  FileDescriptor fd_;
};

}  // namespace vey_common::run
