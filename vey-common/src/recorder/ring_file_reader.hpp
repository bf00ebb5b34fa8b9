#pragma once
// Reading ring files back: the header, the callsite table, the rings and their framed records.
// The input is outside bytes: every length is checked, and a damaged file gives an error value
// naming the byte offset where reading stopped.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vey-common/src/recorder/ring_file.hpp"
#include "vey-common/src/recorder/wire.hpp"

namespace vey_common::recorder::wire {

struct CallsiteEntry {
  std::uint64_t id;
  std::string level;
  std::string target;
  std::string name;
  std::vector<std::string> fields;
};

struct SpanReference {
  std::uint64_t callsite_id;
  std::vector<std::pair<std::uint8_t, FieldValue>> fields;
};

struct Record {
  std::uint64_t callsite_id;
  std::uint64_t time;
  std::vector<SpanReference> spans;  // innermost first
  std::vector<std::pair<std::uint8_t, FieldValue>> fields;
};

struct RingEntry {
  RingKind kind;
  std::string name;
  std::vector<std::uint8_t> bytes;  // empty for a locked ring
};

struct RingFile {
  std::uint32_t version;
  std::uint64_t time;
  std::string build_id;
  std::optional<std::vector<CallsiteEntry>> callsites;  // none: the table was locked
  std::vector<RingEntry> rings;
};

struct ReadFailure {
  std::size_t offset;  // where reading stopped
};

// Parses a whole ring file; bytes after the end byte are refused.
[[nodiscard]] std::expected<RingFile, ReadFailure> read_ring_file(std::span<const std::uint8_t> bytes);

// Splits a ring's held bytes into framed records and parses each. Text values in the result point
// into `bytes`.
[[nodiscard]] std::expected<std::vector<Record>, ReadFailure> read_records(std::span<const std::uint8_t> bytes);

}  // namespace vey_common::recorder::wire
