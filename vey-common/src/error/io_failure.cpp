/*
 * Turns I/O errors into `IoFailure` data and gives the program's own error kinds a
 * `std::error_code` category. `IoFailure::of` branches on the category of the code: an
 * operating-system number gets its kind from a switch, a code of `io_category()` already carries
 * its kind as the value, and a code of another category keeps just its message. One table indexed
 * by kind supplies both names and descriptions, so the table and the enum must change together.
 */
#include "vey-common/src/error/io_failure.hpp"

#include <array>
#include <cerrno>

#include <fmt/format.h>

namespace vey_common::error {
namespace {

// Filled with the system's text and then the number: on Linux, ENOENT gives "No such file or
// directory (os error 2)".
constexpr std::string_view kOsMessage = "{} (os error {})";

struct KindText {
  std::string_view name;
  std::string_view description;
};

// In the order of IoKind.
constexpr std::array<KindText, 43> kKinds = {{
    {"NotFound", "entity not found"},
    {"PermissionDenied", "permission denied"},
    {"ConnectionRefused", "connection refused"},
    {"ConnectionReset", "connection reset"},
    {"HostUnreachable", "host unreachable"},
    {"NetworkUnreachable", "network unreachable"},
    {"ConnectionAborted", "connection aborted"},
    {"NotConnected", "not connected"},
    {"AddrInUse", "address in use"},
    {"AddrNotAvailable", "address not available"},
    {"NetworkDown", "network down"},
    {"BrokenPipe", "broken pipe"},
    {"AlreadyExists", "entity already exists"},
    {"WouldBlock", "operation would block"},
    {"NotADirectory", "not a directory"},
    {"IsADirectory", "is a directory"},
    {"DirectoryNotEmpty", "directory not empty"},
    {"ReadOnlyFilesystem", "read-only filesystem or storage medium"},
    {"FilesystemLoop", "filesystem loop or indirection limit"},
    {"StaleNetworkFileHandle", "stale network file handle"},
    {"InvalidInput", "invalid input parameter"},
    {"InvalidData", "invalid data"},
    {"TimedOut", "timed out"},
    {"WriteZero", "write zero"},
    {"StorageFull", "no storage space"},
    {"NotSeekable", "seek on unseekable file"},
    {"QuotaExceeded", "filesystem quota exceeded"},
    {"FileTooLarge", "file too large"},
    {"ResourceBusy", "resource busy"},
    {"ExecutableFileBusy", "executable file busy"},
    {"Deadlock", "deadlock"},
    {"CrossesDevices", "cross-device link or rename"},
    {"TooManyLinks", "too many links"},
    {"InvalidFilename", "invalid filename"},
    {"ArgumentListTooLong", "argument list too long"},
    {"Interrupted", "operation interrupted"},
    {"Unsupported", "unsupported"},
    {"UnexpectedEof", "unexpected end of file"},
    {"OutOfMemory", "out of memory"},
    {"InProgress", "in progress"},
    {"TooManyOpenFiles", "too many open files"},
    {"Other", "other error"},
    {"Uncategorized", "uncategorized error"},
}};

// An index past the table falls back to the `Uncategorized` row, so the reference stays valid for
// the whole run. An enumerator added in the middle without its row would shift the text of the
// kinds after it.
const KindText& text_of(IoKind kind) noexcept {
  const auto index = static_cast<std::size_t>(kind);
  return kKinds[index < kKinds.size() ? index : static_cast<std::size_t>(IoKind::Uncategorized)];
}

class IoCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "io"; }
  std::string message(int value) const override {
    return std::string(text_of(static_cast<IoKind>(value)).description);
  }
};

}  // namespace

std::string_view name(IoKind kind) noexcept { return text_of(kind).name; }

// Matches by symbolic constant because the numbers differ between platforms. Number 0 has no case
// either and ends as `Uncategorized`.
IoKind kind_of_os_error(int number) noexcept {
  switch (number) {
    case EPERM:
    case EACCES: return IoKind::PermissionDenied;
    case ENOENT: return IoKind::NotFound;
    case EINTR: return IoKind::Interrupted;
    case E2BIG: return IoKind::ArgumentListTooLong;
    case EDEADLK: return IoKind::Deadlock;
    case ENOMEM: return IoKind::OutOfMemory;
    case EBUSY: return IoKind::ResourceBusy;
    case EEXIST: return IoKind::AlreadyExists;
    case EXDEV: return IoKind::CrossesDevices;
    case ENOTDIR: return IoKind::NotADirectory;
    case EISDIR: return IoKind::IsADirectory;
    case EINVAL: return IoKind::InvalidInput;
    case ENFILE:
    case EMFILE: return IoKind::TooManyOpenFiles;
    case ETXTBSY: return IoKind::ExecutableFileBusy;
    case EFBIG: return IoKind::FileTooLarge;
    case ENOSPC: return IoKind::StorageFull;
    case ESPIPE: return IoKind::NotSeekable;
    case EROFS: return IoKind::ReadOnlyFilesystem;
    case EMLINK: return IoKind::TooManyLinks;
    case EPIPE: return IoKind::BrokenPipe;
    // On Linux EWOULDBLOCK is the same number as EAGAIN, so a case of its own would be a duplicate
    // label and not compile.
    case EAGAIN: return IoKind::WouldBlock;
    case EINPROGRESS: return IoKind::InProgress;
    case EADDRINUSE: return IoKind::AddrInUse;
    case EADDRNOTAVAIL: return IoKind::AddrNotAvailable;
    case ENETDOWN: return IoKind::NetworkDown;
    case ENETUNREACH: return IoKind::NetworkUnreachable;
    case ECONNABORTED: return IoKind::ConnectionAborted;
    case ECONNRESET: return IoKind::ConnectionReset;
    case ENOTCONN: return IoKind::NotConnected;
    case ETIMEDOUT: return IoKind::TimedOut;
    case ECONNREFUSED: return IoKind::ConnectionRefused;
    case ELOOP: return IoKind::FilesystemLoop;
    case ENAMETOOLONG: return IoKind::InvalidFilename;
    case EHOSTUNREACH: return IoKind::HostUnreachable;
    case ENOTEMPTY: return IoKind::DirectoryNotEmpty;
    case EDQUOT: return IoKind::QuotaExceeded;
    case ESTALE: return IoKind::StaleNetworkFileHandle;
    case ENOSYS:
    case EOPNOTSUPP: return IoKind::Unsupported;
    default: return IoKind::Uncategorized;
  }
}

// Error categories compare by address, so there must be a single object: the test in
// `IoFailure::of` relies on it. The function-local static is built on first use, which also makes
// it usable while other statics are being initialised.
const std::error_category& io_category() noexcept {
  static const IoCategory category;
  return category;
}

// `std::error_code` finds this by argument-dependent lookup when constructed from an `IoKind`. The
// enumerator's position becomes the code's value, for example 37 for `UnexpectedEof`.
std::error_code make_error_code(IoKind kind) noexcept { return {static_cast<int>(kind), io_category()}; }

// Does not test for success: a system code of 0 would still come back as a failure, so call it
// with an actual error.
IoFailure IoFailure::of(const std::error_code& error) {
  // Both categories are read as errno numbers, and the message comes from the system category in
  // either case, so the same number gives equal failures.
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    const int number = error.value();
    return IoFailure{kind_of_os_error(number), number,
                     fmt::format(kOsMessage, std::system_category().message(number), number)};
  }
  // The range is checked on the int before the cast, since `IoKind` has eight bits and a larger
  // value would wrap: 300 would become 44.
  if (error.category() == io_category()) {
    const bool known = error.value() >= 0 && static_cast<std::size_t>(error.value()) < kKinds.size();
    return IoFailure{known ? static_cast<IoKind>(error.value()) : IoKind::Uncategorized, std::nullopt,
                     error.message()};
  }
  // The number of another category is not an errno, so it is left out of `os_code`; the text is
  // what remains of it.
  return IoFailure{IoKind::Other, std::nullopt, error.message()};
}

// The system category sends the number through the first branch of `of`, so `os_code` is set.
IoFailure IoFailure::os(int number) { return of(std::error_code(number, std::system_category())); }

}  // namespace vey_common::error
