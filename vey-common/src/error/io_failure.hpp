// `IoFailure`: an operating-system I/O error as plain data, and the error kinds.
//
// I/O errors arrive as `std::error_code`: an error number of the system or generic category is an
// operating-system error (its kind follows from the number, mapped by symbolic constant); a code of
// `io_category()` is an error raised by our own code with a kind and no number, such as
//
//     return std::unexpected(std::error_code(IoKind::UnexpectedEof));
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "vey-common/src/error/describe.hpp"

namespace vey_common::error {

// Kind names are written as they are declared.
enum class IoKind : std::uint8_t {
  NotFound,
  PermissionDenied,
  ConnectionRefused,
  ConnectionReset,
  HostUnreachable,
  NetworkUnreachable,
  ConnectionAborted,
  NotConnected,
  AddrInUse,
  AddrNotAvailable,
  NetworkDown,
  BrokenPipe,
  AlreadyExists,
  WouldBlock,
  NotADirectory,
  IsADirectory,
  DirectoryNotEmpty,
  ReadOnlyFilesystem,
  FilesystemLoop,
  StaleNetworkFileHandle,
  InvalidInput,
  InvalidData,
  TimedOut,
  WriteZero,
  StorageFull,
  NotSeekable,
  QuotaExceeded,
  FileTooLarge,
  ResourceBusy,
  ExecutableFileBusy,
  Deadlock,
  CrossesDevices,
  TooManyLinks,
  InvalidFilename,
  ArgumentListTooLong,
  Interrupted,
  Unsupported,
  UnexpectedEof,
  OutOfMemory,
  InProgress,
  TooManyOpenFiles,
  Other,
  Uncategorized,
};

[[nodiscard]] std::string_view name(IoKind kind) noexcept;

// The kind of an operating-system error number; numbers without a kind of their own give
// `Uncategorized`.
[[nodiscard]] IoKind kind_of_os_error(int number) noexcept;

// The category of errors raised by our own code: the value is an `IoKind`, the message a short
// description of the kind.
[[nodiscard]] const std::error_category& io_category() noexcept;
[[nodiscard]] std::error_code make_error_code(IoKind kind) noexcept;

struct IoFailure {
  IoKind kind = IoKind::Other;
  std::optional<std::int32_t> os_code;  // present only for operating-system errors
  std::string message;                  // for those: "{description} (os error {number})"

  // The failure for an I/O error; the caller keeps the error.
  [[nodiscard]] static IoFailure of(const std::error_code& error);
  // The failure for an operating-system error number (errno).
  [[nodiscard]] static IoFailure os(int number);

  friend bool operator==(const IoFailure&, const IoFailure&) = default;
};

inline auto describe(IoKind kind) { return describing::unit_variant(name(kind)); }

inline auto describe(const IoFailure& f) {
  using namespace describing;
  return record("IoFailure", field("kind", shown(std::string(name(f.kind)))), field("os_code", f.os_code),
                field("message", f.message));
}

}  // namespace vey_common::error

template <>
struct std::is_error_code_enum<vey_common::error::IoKind> : std::true_type {};
