/*
 * Makes the header for the current process and parses headers back from JSON text, where a
 * mismatch gives an empty optional. read_header checks the syntax and the outer shape, from_values
 * then checks the kinds and ranges of the five values, and role_of and time_of decode the role and
 * the start time. No state is kept between calls.
 */
#include "vey-common/src/runlog/header.hpp"

#include <unistd.h>

#include <array>
#include <limits>
#include <set>

#include "vey-common/src/build_stamp.hpp"
#include "vey-common/src/logging/utc.hpp"

namespace vey_common::runlog {
namespace {

using Json = nlohmann::json;

// The array form must have exactly this many values. Their positions are fixed separately in
// read_header, so a change here needs one there as well.
constexpr std::array<std::string_view, 5> kMembers = {"build_id", "role", "os", "pid", "started"};

std::optional<Role> role_of(const Json& value) {
  if (value.is_string()) {
    const auto& name = value.get_ref<const std::string&>();
    if (name == "Client") return role::Client{};
    if (name == "Spoke") return role::Spoke{};
    if (name == "Core") return role::Core{};
    return std::nullopt;
  }
  // A tool carries its name, as in {"Tool":"x"}; a second member beside it fails the size check.
  if (value.is_object() && value.size() == 1 && value.contains("Tool") && value["Tool"].is_string()) {
    return role::Tool{value["Tool"].get<std::string>()};
  }
  return std::nullopt;
}

std::optional<std::chrono::system_clock::time_point> time_of(const Json& value) {
  const Json* secs = nullptr;
  const Json* nanos = nullptr;
  if (value.is_object()) {
    if (!value.contains("secs_since_epoch") || !value.contains("nanos_since_epoch")) return std::nullopt;
    secs = &value["secs_since_epoch"];
    nanos = &value["nanos_since_epoch"];
  } else if (value.is_array() && value.size() == 2) {
    secs = &value[0];
    nanos = &value[1];
  } else {
    return std::nullopt;
  }
  // The parser stores an integer as unsigned only when it has no minus sign, so -1, 1.5 and "1"
  // all stop here.
  if (!secs->is_number_unsigned() || !nanos->is_number_unsigned()) return std::nullopt;
  const auto s = secs->get<std::uint64_t>();
  const auto n = nanos->get<std::uint64_t>();
  if (n >= 1'000'000'000) return std::nullopt;
  // The clock counts nanoseconds in 64 signed bits: about 292 years past 1970.
  constexpr auto kMaxSecs = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 1'000'000'000) - 1;
  // The bound is 9223372035, one less than the whole seconds that fit, so that adding up to
  // 999999999 ns cannot overflow.
  if (s > kMaxSecs) return std::nullopt;
  const auto since = std::chrono::seconds(static_cast<std::int64_t>(s)) + std::chrono::nanoseconds(n);
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

std::optional<RunHeader> from_values(const Json& build_id, const Json& role, const Json& os, const Json& pid,
                                     const Json& started) {
  if (!build_id.is_string() || !os.is_string() || !pid.is_number_unsigned()) return std::nullopt;
  // Checked before the narrowing cast below, where 4294967296 would turn into 0.
  if (pid.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  auto r = role_of(role);
  auto t = time_of(started);
  if (!r || !t) return std::nullopt;
  return RunHeader{build_id.get<std::string>(), std::move(*r), os.get<std::string>(),
                   static_cast<std::uint32_t>(pid.get<std::uint64_t>()), *t};
}

}  // namespace

RunHeader RunHeader::this_run(Role role) {
  return RunHeader{std::string(build_stamp::id()), std::move(role), std::string(kOs),
                   static_cast<std::uint32_t>(::getpid()), std::chrono::system_clock::now()};
}

// The time stands before the process id because settle_earlier_runs takes the last names in byte
// order as the newest runs.
std::string RunHeader::log_name() const { return logging::utc_name(started) + "-" + std::to_string(pid) + ".jsonl"; }

std::optional<RunHeader> read_header(std::string_view text) {
  bool repeated = false;
  std::set<std::string> seen;
  // The parser keeps the last of repeated keys; the callback sees each key of the top object.
  const Json::parser_callback_t check = [&](int depth, Json::parse_event_t event, Json& parsed) {
    // Depth 1 is the top object; keys inside "started" come at depth 2 and are not checked. A
    // repeated unknown member counts too.
    if (depth == 1 && event == Json::parse_event_t::key && !seen.insert(parsed.get<std::string>()).second) {
      repeated = true;
    }
    return true;
  };
  // The last argument turns parse exceptions off: malformed text gives a discarded value, tested
  // next.
  const Json value = Json::parse(text.begin(), text.end(), check, false);
  if (value.is_discarded() || repeated) return std::nullopt;
  if (value.is_array()) {
    if (value.size() != kMembers.size()) return std::nullopt;
    return from_values(value[0], value[1], value[2], value[3], value[4]);
  }
  if (!value.is_object()) return std::nullopt;
  // Needed before the lookups below, since operator[] on a const object must not be given a
  // missing key.
  for (const std::string_view member : kMembers) {
    if (!value.contains(member)) return std::nullopt;
  }
  return from_values(value["build_id"], value["role"], value["os"], value["pid"], value["started"]);
}

}  // namespace vey_common::runlog
