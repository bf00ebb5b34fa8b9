// The owner of an open file descriptor: the descriptor is closed when its owner goes.
//
//     FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
//     if (!file.is_open()) return std::unexpected(FileError{path, FileOp::Read, IoFailure::os(errno)});
//     auto tail = read_tail(file.get(), 0);
//
// Dropping the owner ignores what the close reports, which suits a file that was only read or
// whose fate is decided otherwise. A write that must be known to have reached the system ends
// with `close()`, which returns the failure.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace vey_common {

class FileDescriptor {
 public:
  FileDescriptor() noexcept = default;
  // Owns `fd`; a negative one (a failed open) owns nothing.
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      (void)close();
      fd_ = other.release();
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { (void)close(); }

  [[nodiscard]] bool is_open() const noexcept { return fd_ >= 0; }
  // The descriptor, still owned here; negative when none is.
  [[nodiscard]] int get() const noexcept { return fd_; }
  // Gives the descriptor up to the caller, who closes it.
  [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }

  // Closes the descriptor now; the system's error when the close failed (the descriptor is gone
  // either way), none when it succeeded or nothing was open.
  [[nodiscard]] std::error_code close() noexcept {
    if (fd_ < 0) return {};
    if (::close(std::exchange(fd_, -1)) != 0) return std::error_code(errno, std::system_category());
    return {};
  }

 private:
  int fd_ = -1;
};

}  // namespace vey_common
