#pragma once
// A failure report: what went wrong in a run, as one pretty-printed JSON file in the reports folder.
//
//   FailureReport report{.cause = cause::Caught{panicked}, .run = header,
//                        .context = panic_hook::report_context_snapshot(), .backtrace = std::nullopt,
//                        .log_tail = log_tail::NotRead{}, .time = std::chrono::system_clock::now()};
//   dir.write(report);                                  // dir.hpp
//
// Its JSON form lists the members in ascending key order:
//   {"backtrace": …, "cause": …, "context": …, "log_tail": …, "run": {RunHeader}, "time": {…}}
// Every part describes itself (error/describe.hpp), so the JSON form and the debug text come from
// one description: `error::json(report)` is the report's value, or the JSON string of its debug
// text when the writer refuses it (a time before 1970, a path that is not UTF-8).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/error/error.hpp"
#include "vey-common/src/error/io_failure.hpp"
#include "vey-common/src/isolation/capture.hpp"
#include "vey-common/src/runlog/header.hpp"

namespace vey_common::failure_report {

using error::Json;

// Why the report was made. The file name carries the cause's kind (`kind_of`).
namespace cause {
// A panic that no boundary caught: the same thread's earlier captures still queued, oldest
// first, then the panic itself.
struct Panic {
  std::vector<isolation::Panicked> panicked;
};
// The error that ends the run.
struct Escalated {
  std::string boundary;  // the error's type name, e.g. "vey_common::run::EndedUnasked"
  Json error;            // its JSON form
  std::string at;        // "file:line:column" of its conversion into the top error
  std::optional<Json> late_stuck;  // the JSON form of what was found stuck after it
};
// A panic that an isolation boundary caught.
struct Caught {
  isolation::Panicked error;
};
// An error the run lives through.
struct Survived {
  std::string boundary;  // the error's full type name
  Json error;
};
// An earlier run whose log was not closed cleanly and whose end no report explains.
struct UncleanExit {};
// The start was refused with a player notice.
struct Refused {
  Json notice;
};

inline auto describe(const Panic& c) {
  using namespace error::describing;
  return variant("Panic", field("panicked", c.panicked));
}
inline auto describe(const Escalated& c) {
  using namespace error::describing;
  return variant("Escalated", field("boundary", c.boundary), field("error", c.error), field("at", c.at),
                 field("late_stuck", c.late_stuck));
}
inline auto describe(const Caught& c) {
  using namespace error::describing;
  return variant("Caught", field("error", c.error));
}
inline auto describe(const Survived& c) {
  using namespace error::describing;
  return variant("Survived", field("boundary", c.boundary), field("error", c.error));
}
inline auto describe(const UncleanExit&) { return error::describing::unit_variant("UncleanExit"); }
inline auto describe(const Refused& c) {
  using namespace error::describing;
  return variant("Refused", field("notice", c.notice));
}
}  // namespace cause

using Cause = std::variant<cause::Panic, cause::Escalated, cause::Caught, cause::Survived, cause::UncleanExit,
                           cause::Refused>;

// The report kind in file names: "panic", "escalated", "caught", "survived", "unclean-exit", "refused".
[[nodiscard]] std::string_view kind_of(const Cause& cause) noexcept;

// What the report holds of the run log.
namespace log_tail {
struct Lines {
  std::vector<std::string> lines;  // the last lines, oldest first (at most 200)
};
struct Held {};     // the log's lock could not be had in time
struct Aborted {};  // written just before an abort; a later start fills in the lines
struct NotRead {};  // went through the report queue, which never reads the log
struct Unreadable {
  error::IoFailure source;
};

inline auto describe(const Lines& t) { return error::describing::newtype_variant("Lines", t.lines); }
inline auto describe(const Held&) { return error::describing::unit_variant("Held"); }
inline auto describe(const Aborted&) { return error::describing::unit_variant("Aborted"); }
inline auto describe(const NotRead&) { return error::describing::unit_variant("NotRead"); }
inline auto describe(const Unreadable& t) {
  using namespace error::describing;
  return variant("Unreadable", field("source", t.source));
}
}  // namespace log_tail

using LogTail = std::variant<log_tail::Lines, log_tail::Held, log_tail::Aborted, log_tail::NotRead,
                             log_tail::Unreadable>;

// The report context: facts other components leave for reports. Only the adapter is ever set.
struct SessionTag {
  std::uint64_t id = 0;
  std::string player;
};
struct ReportContext {
  std::optional<std::string> adapter;
  std::optional<std::string> settings;
  std::optional<SessionTag> session;
};

inline auto describe(const SessionTag& s) {
  using namespace error::describing;
  return record("SessionTag", field("id", s.id), field("player", s.player));
}
inline auto describe(const ReportContext& c) {
  using namespace error::describing;
  return record("ReportContext", field("adapter", c.adapter), field("settings", c.settings),
                field("session", c.session));
}

// The report context as it stood when a report was made.
namespace context {
struct Taken {
  ReportContext context;
};
struct Unset {};    // the panic hook is not installed
struct Locked {};   // the context's locks could not be had in time
struct DeadRun {};  // the report is about an earlier process

inline auto describe(const Taken& t) { return error::describing::newtype_variant("Taken", t.context); }
inline auto describe(const Unset&) { return error::describing::unit_variant("Unset"); }
inline auto describe(const Locked&) { return error::describing::unit_variant("Locked"); }
inline auto describe(const DeadRun&) { return error::describing::unit_variant("DeadRun"); }
}  // namespace context

using ContextSnapshot = std::variant<context::Taken, context::Unset, context::Locked, context::DeadRun>;

struct FailureReport {
  Cause cause;
  runlog::RunHeader run;
  ContextSnapshot context;
  std::optional<std::string> backtrace;
  LogTail log_tail;
  std::chrono::system_clock::time_point time;

  // The escalated report of the error that ends the run: its type name, JSON form, conversion
  // location and backtrace; `late_stuck` is the JSON form of what was found stuck after it.
  [[nodiscard]] static FailureReport escalated(const error::VEYError& error, std::optional<Json> late_stuck,
                                               runlog::RunHeader run, ContextSnapshot context, LogTail tail);
  // The report of a refused start with the player notice's JSON form.
  [[nodiscard]] static FailureReport refused(Json notice, runlog::RunHeader run, ContextSnapshot context,
                                             LogTail tail);
};

inline auto describe(const FailureReport& r) {
  using namespace error::describing;
  return record("FailureReport", field("cause", r.cause), field("run", r.run), field("context", r.context),
                field("backtrace", r.backtrace), field("log_tail", r.log_tail), field("time", r.time));
}

}  // namespace vey_common::failure_report
