#pragma once
// The size cap of failure report files: a report's JSON value becomes the bytes of its file
// (pretty-printed, two-space indentation, members in key order, no final line feed), kept at or
// below 262,144 bytes where that can be done without losing the report's shape.
//
// Long strings and object keys are cut and marked ("{first bytes}…[{n} bytes cut{suffix}]", never
// inside a UTF-8 character, never below 45 bytes), outside the "run" member and the log tail first;
// then the log tail's lines are cut, and last the oldest lines are dropped. The structure of every
// value stays whole. Nothing here fails: a report that still does not fit is written as it is.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vey-common/src/error/describe.hpp"

namespace vey_common::failure_report {

inline constexpr std::size_t kReportCap = 262'144;
inline constexpr std::size_t kSmallestCut = 45;

// The bytes of the report file for `report`.
[[nodiscard]] std::string report_bytes(error::Json report);

// Cuts every string and object key of `value` longer than `limit` bytes (cut keys get the key
// suffix " #" and 8 hexadecimal digits of `key_hash`, and are kept distinct with "~2", "~3", …).
void cut_strings(error::Json& value, std::size_t limit);

// The cut form of `text` keeping at most `keep` bytes, or none when the text needs no cut or the
// cut form would not be shorter.
[[nodiscard]] std::optional<std::string> cut_text(std::string_view text, std::size_t keep, std::string_view suffix);

// SipHash-1-3 with the zero key over the key's bytes and one byte 0xFF: the upper 32 bits.
[[nodiscard]] std::uint32_t key_hash(std::string_view key) noexcept;

// The pretty text of `report` with its log tail's "Lines" set to `lines` without the `k` oldest.
[[nodiscard]] std::string without_oldest_lines(const error::Json& report, const std::vector<error::Json>& lines,
                                               std::size_t k);

}  // namespace vey_common::failure_report
