#pragma once
// The run: one process's life as a program of the system. It holds the single-instance locks, the
// run log, the reports folder and the recorder, and decides the exit code once.
//
//   auto started = Run::start(data, user_lock, runlog::role::Client{}, attempt == 1 ? 0s : 10s);
//   if (!started) { /* notice from the StartError, exit 1 */ }
//   if (!*started) { /* another instance holds a lock: exit 75 (or 1 for a successor) */ }
//   Run run = std::move(**started);
//   …
//   run.report_end(error, stuck, deadline);   // the failure report of whatever ends the run
//   run.decide_exit(code);                    // the first decision wins
//   std::move(run).close();                   // joins the run's threads; the clean-exit line
//
// Everything runs on the main thread. A run dropped without `close` leaves its log unclean, and
// the next start settles it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "vey-common/src/error/error.hpp"
#include "vey-common/src/error/file_error.hpp"
#include "vey-common/src/error/io_failure.hpp"
#include "vey-common/src/failure_report/dir.hpp"
#include "vey-common/src/isolation/record.hpp"
#include "vey-common/src/isolation/spawn_error.hpp"
#include "vey-common/src/recorder/recorder.hpp"
#include "vey-common/src/runlog/runlog.hpp"

namespace vey_common::run {

inline constexpr std::string_view kWaitedEvent = "the locks were taken after a wait";
inline constexpr std::string_view kStaleFileWarning = "a stale file was skipped at startup";
inline constexpr std::string_view kBugMessage = "a bug of ours ends the run";
inline constexpr std::string_view kSupersededMessage = "a stuck path came first and decides the run's end";
inline constexpr std::string_view kRingNotWrittenWarning = "the ring file was not written";
inline constexpr std::string_view kReportDroppedWarning =
    "the failure report was dropped: the report queue is full, so a later launch reports this run from its log";
inline constexpr std::string_view kReportNotWrittenWarning = "the failure report was not written";
inline constexpr std::string_view kRefusalDroppedWarning = "the refusal's report was dropped: the report queue is full";
inline constexpr std::string_view kRefusalNotWrittenWarning = "the refusal's report was not written";
inline constexpr std::string_view kThreadsLeftWarning =
    "threads of the run did not stop in time and are left running at its end";
inline constexpr std::string_view kCloseFailedLine = "vey: the log was not closed cleanly: {}\n";
// The type name of stuck paths turned into the error that ends a run.
inline constexpr std::string_view kStuckTypeName = "vey_common::isolation::record::Stuck";

// Ring bytes per thread by role.
[[nodiscard]] std::uint64_t ring_bytes(const runlog::Role& role) noexcept;

// Why `Run::start` failed. Nothing is logged for any of them: the caller shows a notice and exits.
namespace start_error {
struct Instance {  // a lock folder or lock file could not be made or locked
  error::FileError error;
};
struct Reports {  // the reports folder could not be made or listed
  error::FileError error;
};
struct PanicHook {  // the report-writer thread did not start
  isolation::SpawnError error;
};
struct ParallelPool {  // the data-parallel pool did not start, or one was built already
  isolation::SpawnError error;
};
struct Log {  // the run log could not be created
  error::FileError error;
};
struct LoggerSet {};      // the plain-call bridge was installed already
struct SubscriberSet {};  // a global subscriber was set already

inline auto describe(const Instance& e) { return error::describing::newtype_variant("Instance", e.error); }
inline auto describe(const Reports& e) { return error::describing::newtype_variant("Reports", e.error); }
inline auto describe(const PanicHook& e) { return error::describing::newtype_variant("PanicHook", e.error); }
inline auto describe(const ParallelPool& e) { return error::describing::newtype_variant("ParallelPool", e.error); }
inline auto describe(const Log& e) { return error::describing::newtype_variant("Log", e.error); }
inline auto describe(const LoggerSet&) { return error::describing::unit_variant("LoggerSet"); }
inline auto describe(const SubscriberSet&) { return error::describing::unit_variant("SubscriberSet"); }
}  // namespace start_error

using StartError = std::variant<start_error::Instance, start_error::Reports, start_error::PanicHook,
                                start_error::ParallelPool, start_error::Log, start_error::LoggerSet,
                                start_error::SubscriberSet>;

// A supervised part ended although nobody asked it to.
struct EndedUnasked {
  std::string body;  // "{tree}/{part}"

  [[nodiscard]] static EndedUnasked at(std::string_view tree, std::string_view part);
};
inline auto describe(const EndedUnasked& e) {
  using namespace error::describing;
  return record("EndedUnasked", field("body", e.body));
}
constexpr std::string_view escalated_type_name(std::type_identity<EndedUnasked>) {
  return "vey_common::run::EndedUnasked";
}

using isolation::record::Stuck;

// The process's exit code, decided once.
class ExitCode {
 public:
  // Stores `code` unless a code was decided already.
  void decide(std::uint8_t code) noexcept;
  [[nodiscard]] std::optional<std::uint8_t> decided() const noexcept;

 private:
  std::atomic<std::uint16_t> value_{kEmpty};  // EMPTY, or the code
  static constexpr std::uint16_t kEmpty = 0x100;
};

// What an end driven by the operating system needs: the log's closer and the exit code.
struct OsEnd {
  runlog::LogCloser closer;
  std::shared_ptr<ExitCode> exit;
};

class Run {
 public:
  // Locks, header, reports folder, recorder, panic hook, pool, run log, logging, stale-file
  // warnings, earlier runs, in that order. Nothing when another process held a lock for the whole
  // wait (both locks share the one deadline); nothing is logged then, nor for a StartError.
  [[nodiscard]] static std::expected<std::optional<Run>, StartError> start(
      const std::filesystem::path& data_folder, const std::optional<std::filesystem::path>& user_lock_folder,
      runlog::Role role, std::chrono::nanoseconds wait);

  // Gives queued reports until `deadline`, then reports `error`, else the stuck paths, else nothing.
  // A panic that ends the run was already filed where its boundary caught it: that report gets
  // this run's log tail instead of a second report of the same panic (unless stuck paths came
  // with it, or no caught report of it was written, when the end files its own report). Where the
  // drain gave up first, a caught report the writer has started stands for the panic (the end
  // files none), and one it has not started is taken back from it (the end files its own): one
  // report either way.
  void report_end(const error::VEYError* error, std::optional<Stuck> stuck,
                  std::chrono::steady_clock::time_point deadline);
  // Logs the error and writes its escalated report with a ring file; a report that cannot be
  // written is left to the next start (the log stays unclean).
  void report_bug(const error::VEYError& error, std::optional<Stuck> stuck);
  // The report of a refused start with the player notice's JSON form.
  void report_refused(const error::Json& notice);

  void decide_exit(std::uint8_t code) noexcept { exit_->decide(code); }
  [[nodiscard]] std::optional<std::uint8_t> exit_code() const noexcept { return exit_->decided(); }

  // Stops and joins the report writer and the pool's workers (after the writer wrote every
  // queued report; one still busy after a grace is left running, with a warning), then appends the clean-exit line (unless the log ended or a report was left to
  // the next start); a failure is written on standard error. Nothing may queue a report or post a
  // pool job that needs a worker afterwards: it would be dropped or run by its caller alone.
  void close() &&;

  [[nodiscard]] OsEnd os_end() const { return OsEnd{log_.closer(), exit_}; }

  [[nodiscard]] const failure_report::FailureReportDir& reports() const noexcept { return reports_; }
  [[nodiscard]] const runlog::RunLog& log() const noexcept { return log_; }

 private:
  // Gives this run's caught report of the panic `error` holds this run's log tail; false when
  // `error` is no panic or that report is not there to complete.
  [[nodiscard]] bool completed_caught_report(const error::VEYError& error);
  // True when `error` is a panic whose caught report the writer has started but not published
  // (it stays the panic's report); takes it back from the writer when not started.
  [[nodiscard]] bool caught_report_with_the_writer(const error::VEYError& error);

  Run(failure_report::FailureReportDir reports, runlog::RunLog log, std::shared_ptr<recorder::Recorder> recorder)
      : reports_(std::move(reports)),
        log_(std::move(log)),
        recorder_(std::move(recorder)),
        exit_(std::make_shared<ExitCode>()) {}

  failure_report::FailureReportDir reports_;
  runlog::RunLog log_;
  std::shared_ptr<recorder::Recorder> recorder_;
  std::shared_ptr<ExitCode> exit_;
};

// One ERROR event: message, boundary, at, error, and late_stuck when given.
void log_error(const error::VEYError& error, const Stuck* stuck, std::string_view message);
// An error that came after stuck paths had decided the run's end: only logged.
void log_superseded(const error::VEYError& error);

// "1.5s", "2.25ms", "3µs", "7ns": the largest fitting unit, trailing zeros dropped.
[[nodiscard]] std::string waited_text(std::chrono::nanoseconds waited);

}  // namespace vey_common::run
