/*
 * Polls an exclusive non-blocking flock until it is won or the wait is over, then moves the locked
 * descriptor into the `Instance`, so that the lock lives as long as the open file.
 */
#include "vey-common/src/run/instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

namespace vey_common::run {
namespace {

using error::FileError;
using error::FileOp;

FileError os_failure(const std::filesystem::path& path, FileOp op, int number) {
  return FileError::at(path, op)(std::error_code(number, std::system_category()));
}

}  // namespace

std::expected<std::optional<Instance>, FileError> Instance::take(const std::filesystem::path& folder,
                                                                 std::chrono::nanoseconds wait) {
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  if (code) return std::unexpected(FileError::at(folder, FileOp::CreateDir)(code));
  const std::filesystem::path file = folder / kInstanceLockFile;
  FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!fd.is_open()) return std::unexpected(os_failure(file, FileOp::Create, errno));

  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // The try comes before the deadline check, so even a wait of 0 gets its one try. An
    // interrupted call goes round again at once, without looking at the deadline.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return Instance(folder, std::move(fd));
    const int number = errno;
    if (number == EINTR) continue;
    if (number != EWOULDBLOCK) return std::unexpected(os_failure(file, FileOp::Lock, number));
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= wait) return std::nullopt;
    // Never sleeps past the deadline: with 300µs left it sleeps about 300µs, not 1ms, and the last
    // try falls at the end of the wait.
    std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(wait - waited, std::chrono::milliseconds(1)));
  }
}

void Instance::hold_until_exit() && { (void)fd_.release(); }  // the descriptor stays open, unowned

}  // namespace vey_common::run
