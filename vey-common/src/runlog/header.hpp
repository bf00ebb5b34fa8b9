#pragma once
// The run header: who wrote a run log (and a failure report), and when the run started.
//
// Its JSON form, the first line of every run log, lists the members in ascending key order:
//   {"build_id":"…","os":"linux","pid":1234,"role":"Client","started":{"nanos_since_epoch":…,
//    "secs_since_epoch":…}}
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vey-common/src/error/describe.hpp"

namespace vey_common::runlog {

// What kind of program the run is. This system always runs as `Client`; the other roles only select
// sizes and layers.
namespace role {
struct Client {};
struct Spoke {};
struct Core {};
struct Tool {
  std::string name;
};
inline auto describe(const Client&) { return error::describing::unit_variant("Client"); }
inline auto describe(const Spoke&) { return error::describing::unit_variant("Spoke"); }
inline auto describe(const Core&) { return error::describing::unit_variant("Core"); }
inline auto describe(const Tool& t) { return error::describing::newtype_variant("Tool", t.name); }
}  // namespace role
using Role = std::variant<role::Client, role::Spoke, role::Core, role::Tool>;

// The name of the operating system this program runs on, as this run's header carries it. Headers
// read back may carry any other name (a log written elsewhere).
inline constexpr std::string_view kOs = "linux";

struct RunHeader {
  std::string build_id;
  Role role;
  std::string os;
  std::uint32_t pid = 0;
  std::chrono::system_clock::time_point started;

  // The header of this process: this build, `role`, the process id and the current time.
  [[nodiscard]] static RunHeader this_run(Role role);

  // "{utc}-{pid}.jsonl"; a start before 1970 is named as the epoch.
  [[nodiscard]] std::string log_name() const;
};

inline auto describe(const RunHeader& h) {
  using namespace error::describing;
  return record("RunHeader", field("build_id", h.build_id), field("role", h.role), field("os", h.os),
                field("pid", h.pid), field("started", h.started));
}

// Reads a header from its JSON text: an object with the five members in any order (unknown members
// ignored), or an array of the five values in field order. A repeated or missing member, an array
// of another length, a value of the wrong kind and a start time that cannot be represented give none.
[[nodiscard]] std::optional<RunHeader> read_header(std::string_view text);

}  // namespace vey_common::runlog
