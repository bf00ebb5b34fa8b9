#pragma once
// The reporting half of the panic hook: failure reports of panics and survived errors.
//
//   panic_hook::install(dir, header, recorder);   // once, during the run's start
//   …
//   panic_hook::report_survived(feature_off);     // once per kind and key in the run
//   …
//   panic_hook::drain_reports_or_warn(deadline);  // at the end: give the writer until then
//
// Boundaries report caught panics through `isolation::report_caught` (panic_hook.hpp); after
// `install` the first caught panic at each location becomes a "caught" report. Reports of caught
// panics and survived errors are built on the reporting thread and queued (32 at most, never
// waited on) for the "report-writer" thread, which lives as long as the process. While fewer than 4
// queued reports are unfinished, a report also gets a ring file of the recorder's rings.
//
// A panic that no boundary catches writes its "panic" report on its own thread (with that thread's
// earlier captures still queued, and log tail "Aborted"), gives queued reports up to 500 ms, and
// the process aborts.
//
// Before `install` every function here does nothing.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "vey-common/src/error/io_failure.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/failure_report/dir.hpp"
#include "vey-common/src/failure_report/report.hpp"
#include "vey-common/src/isolation/spawn_error.hpp"
#include "vey-common/src/recorder/recorder.hpp"
#include "vey-common/src/runlog/header.hpp"

namespace vey_common::panic_hook {

inline constexpr std::string_view kReportWriterThread = "report-writer";
inline constexpr std::size_t kReportQueueCapacity = 32;
// Reports queued while this many are unfinished get no ring file.
inline constexpr std::uint64_t kRingFilesInFlight = 4;
// How long an uncaught panic waits for queued reports before the abort.
inline constexpr std::chrono::milliseconds kUncaughtDrain = std::chrono::milliseconds(500);
// The kind of caught-panic reports.
inline constexpr std::string_view kCaughtKind = "vey_common::isolation::Panicked";

inline constexpr std::string_view kNotWrittenWarning = "a failure report was not written";
inline constexpr std::string_view kRingNotWrittenWarning = "a ring file was not written";
inline constexpr std::string_view kNotPublishedWarning = "a failure report was not published";
inline constexpr std::string_view kDrainWarning =
    "the report writer did not finish: a report not yet written is lost, and a pending one waits for the next "
    "launch";

// Starts the report writer (a process-lifetime thread whose body runs behind an isolation
// boundary) and registers the reporters; a second call does nothing. The error is the refused
// spawn of the writer thread (nothing is installed then).
[[nodiscard]] std::expected<void, isolation::SpawnError> install(failure_report::FailureReportDir dir,
                                                            runlog::RunHeader header,
                                                            std::shared_ptr<recorder::Recorder> recorder);

[[nodiscard]] bool installed() noexcept;

// True when (kind, key) has not been seen in this run (also when the set stayed locked: better a
// second report than none).
[[nodiscard]] bool first_this_run(std::string_view kind, std::string_view key);

// Queues a report with log tail "NotRead" for the writer, without waiting; dropped silently when
// the queue is full. `own_ring` goes into the ring file when the report gets one.
void queue(failure_report::Cause cause, std::optional<recorder::CapturedRing> own_ring);

// The report of a survived error, once per kind and key (see `report_survived`).
void report_survived_value(std::string_view kind, error::Json value);

// The key of a survived error's JSON value: the string itself, an object's first key, else "".
[[nodiscard]] std::string survived_key(const error::Json& value);

// Files a "survived" report for the first error of its type and key in the run. E names itself
// through `survived_type_name(std::type_identity<E>)` (or the top error's `escalated_type_name`),
// found by argument-dependent lookup.
template <class E>
void report_survived(const E& error);

// Waits until every queued report is finished; false once `deadline` passed first.
[[nodiscard]] bool drain_reports(std::chrono::steady_clock::time_point deadline);
// `drain_reports`, logging kDrainWarning when it gives false.
void drain_reports_or_warn(std::chrono::steady_clock::time_point deadline);

// Reports queued and not yet finished.
[[nodiscard]] std::uint64_t reports_left();

// What became of the caught report of a panic (given by its JSON form), for the end of a run that
// the panic ended once the drain gave up: one report for the failure, whoever files it.
enum class CaughtReport : std::uint8_t {
  NotQueued,      // none was queued in this run
  TakenBack,      // queued, not yet started: the writer now drops it and the caller files the failure
  WithTheWriter,  // started or done: it is published by the writer, or by the next start's `open`
};
[[nodiscard]] CaughtReport take_back_caught_report(const error::Json& panicked);

void survived_type_name() = delete;  // lookup point for the types' own overloads

template <class E>
void report_survived(const E& error) {
  if (!installed()) return;
  std::string_view kind;
  if constexpr (requires { survived_type_name(std::type_identity<E>{}); }) {
    kind = survived_type_name(std::type_identity<E>{});
  } else {
    kind = escalated_type_name(std::type_identity<E>{});
  }
  report_survived_value(kind, error::json(error));
}

}  // namespace vey_common::panic_hook
