// How reading or writing one of the client's small TOML data files fails ("settings.toml",
// "quality-preset.toml"). Both are externally tagged in JSON, so an event's field says which.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/error/io_failure.hpp"

namespace vey_client::data_file {

namespace read_failure {
// The file exists and could not be read: a folder in its place, no permission. Not "not found",
// which is an absent file and no failure at all.
struct Read {
  vey_common::error::IoFailure source;
  friend bool operator==(const Read&, const Read&) = default;
};
// The bytes are not UTF-8: the place of the first bad byte, in characters of the lossy text.
struct NotUtf8 {
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  friend bool operator==(const NotUtf8&, const NotUtf8&) = default;
};
// The text is no TOML, or not this record: where the fault starts, and the reader's own words.
struct Parse {
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  std::string message;
  friend bool operator==(const Parse&, const Parse&) = default;
};

inline auto describe(const Read& f) { return vey_common::error::describing::newtype_variant("Read", f.source); }
inline auto describe(const NotUtf8& f) {
  using namespace vey_common::error::describing;
  return variant("NotUtf8", field("line", f.line), field("column", f.column));
}
inline auto describe(const Parse& f) {
  using namespace vey_common::error::describing;
  return variant("Parse", field("line", f.line), field("column", f.column), field("message", f.message));
}
}  // namespace read_failure

// `Read` leaves the file as it is worth keeping (it may read next time); `NotUtf8` and `Parse` say
// the file is damaged.
using ReadFailure = std::variant<read_failure::Read, read_failure::NotUtf8, read_failure::Parse>;

namespace write_failure {
// The record could not be written as TOML (the writer's own text).
struct Serialize {
  std::string message;
  friend bool operator==(const Serialize&, const Serialize&) = default;
};
// Writing the ".part" sibling or renaming it onto the file failed; the old file is untouched.
struct Write {
  vey_common::error::IoFailure source;
  friend bool operator==(const Write&, const Write&) = default;
};

inline auto describe(const Serialize& f) {
  return vey_common::error::describing::newtype_variant("Serialize", f.message);
}
inline auto describe(const Write& f) { return vey_common::error::describing::newtype_variant("Write", f.source); }
}  // namespace write_failure

using WriteFailure = std::variant<write_failure::Serialize, write_failure::Write>;

}  // namespace vey_client::data_file
