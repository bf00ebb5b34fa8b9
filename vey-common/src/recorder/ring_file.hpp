#pragma once
// The ring file: the recorder's callsite table and every thread's ring, written beside a failure
// report.
//
//   magic      8 bytes "DUDEVIVE"
//   version    4 bytes: 1
//   time       8 bytes: nanoseconds since the epoch when written (0 before it)
//   build id   text
//   callsites  byte 1, varint n, n entries in ascending id order; or byte 2 alone (a table that
//              could not be read: this writer no longer writes it, readers still take it)
//              entry: id (8 bytes), level, target, name (texts), varint k, k field names (texts)
//   rings      entries: kind 1 (the failing thread's own ring) or 2 (another thread's), name,
//              length (8 bytes), the held records oldest first; kind 3 (ring locked), name only
//   end        byte 0
//
// A text is a varint byte length and UTF-8 bytes, cut to at most 256 bytes at a character boundary.
#include <cstdint>
#include <span>
#include <string_view>
#include <system_error>

#include "vey-common/src/recorder/wire.hpp"

namespace vey_common::recorder::wire {

inline constexpr std::string_view kRingFileMagic = "DUDEVIVE";
inline constexpr std::uint32_t kRingFileVersion = 1;
inline constexpr std::size_t kFileTextLimit = 256;

enum class RingKind : std::uint8_t { Own = 1, Other = 2, Locked = 3 };
enum class CallsiteSection : std::uint8_t { Table = 1, Locked = 2 };

// Writes a ring file through an 8 KiB buffer into an open descriptor (not owned). The first error
// sticks: later writes do nothing, and `flush` returns it.
class FileWriter {
 public:
  explicit FileWriter(int fd) noexcept : fd_(fd) {}

  void header(std::uint32_t version, std::uint64_t time, std::string_view build_id);
  void text(std::string_view text);
  void ring(RingKind kind, std::string_view name, std::span<const std::uint8_t> first,
            std::span<const std::uint8_t> second);
  void byte(std::uint8_t value);
  void varint(std::uint64_t value);
  void u64(std::uint64_t value);
  void bytes(std::span<const std::uint8_t> bytes);
  [[nodiscard]] std::error_code flush();

 private:
  int fd_;
  std::uint8_t buffer_[8192];
  std::size_t used_ = 0;
  Bytes scratch_;
  std::error_code error_;
};

}  // namespace vey_common::recorder::wire
