/*
 * Carries a process from its locks to its clean-exit line. Starting takes the locks first, then
 * sets up reports, recorder, panic hook, pool and log, and turns logging on once the log is open;
 * a failing step returns its own error alternative. At the end, the error or the stuck paths
 * either join a report the report writer already has or go into a new one with the tail of this
 * run's log. A bug report that could not be filed is marked on the log for a later start. Closing
 * joins the threads before it closes the log.
 */
#include "vey-common/src/run/run.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include "vey-common/src/error/json.hpp"
#include "vey-common/src/isolation/capture.hpp"
#include "vey-common/src/isolation/handle.hpp"
#include "vey-common/src/isolation/parallel_pool.hpp"
#include "vey-common/src/logging/bridge.hpp"
#include "vey-common/src/logging/json_lines.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/logging/text_layer.hpp"
#include "vey-common/src/panic_hook/context.hpp"
#include "vey-common/src/panic_hook/reports.hpp"
#include "vey-common/src/recorder/layer.hpp"
#include "vey-common/src/run/instance.hpp"
#include "vey-common/src/run/settle.hpp"

namespace vey_common::run {
namespace {

VEY_LOG_TARGET("vey_common::run");

using failure_report::FailureReport;
using Clock = std::chrono::steady_clock;

// How long the orderly end waits for the report writer to write what is queued and for the pool's
// workers to finish the jobs in hand.
constexpr std::chrono::seconds kJoinGrace{5};

// A deadline already past gives zero, not a negative wait. When the first lock has used up the
// whole wait, the second still gets its one try.
std::chrono::nanoseconds left_until(Clock::time_point deadline) {
  return std::max(std::chrono::nanoseconds::zero(), deadline - Clock::now());
}

// Takes one lock and keeps it for the rest of the process; nothing when it stayed held elsewhere.
std::expected<bool, StartError> take_lock(const std::filesystem::path& folder, Clock::time_point deadline) {
  auto taken = VEY_TRY(Instance::take(folder, left_until(deadline)), error::into<start_error::Instance>);
  if (!taken.has_value()) return false;
  // Without this the `Instance` would go at the end of the function, and the lock with it.
  std::move(*taken).hold_until_exit();
  return true;
}

failure_report::LogTail tail_of(const runlog::RunLog& log) {
  auto lines = log.tail();
  if (lines) return failure_report::log_tail::Lines{std::move(*lines)};
  if (const auto* unreadable = std::get_if<runlog::TailUnreadable>(&lines.error())) {
    return failure_report::log_tail::Unreadable{unreadable->source};
  }
  // Whatever error is not `TailUnreadable` is reported as a held log.
  return failure_report::log_tail::Held{};
}

// A report file as it was read.
struct ReadReport {
  std::filesystem::path path;
  error::Json report;
};

// This run's caught report of exactly `panicked` (its JSON form), if the report writer wrote one.
std::optional<ReadReport> caught_report_of(const failure_report::FailureReportDir& reports, const error::Json& run,
                                           const error::Json& panicked) {
  // A folder that cannot be listed counts as no caught report, so the caller goes on to file one
  // of its own. Files that cannot be read are passed over in the same way.
  const auto listed = reports.entries();
  if (!listed) return std::nullopt;
  constexpr std::string_view kCaughtName = "-caught.json";
  for (const std::filesystem::path& entry : *listed) {
    if (!entry.filename().string().ends_with(kCaughtName)) continue;
    auto read = failure_report::read_report(entry);
    if (!read || !read->has_value()) continue;
    error::Json& report = **read;
    // The folder can hold caught reports of other runs, and an earlier run may have failed with
    // the very same panic. Only the run header tells them apart, so it has to match before the
    // panic is compared.
    if (!report.contains("run") || report["run"] != run) continue;
    const auto cause = report.find("cause");
    if (cause == report.end() || !cause->is_object() || !cause->contains("Caught")) continue;
    // A `Caught` cause without an "error" compares as a null value, which a real panic's JSON form
    // does not equal. The first match in listing order is taken.
    if ((*cause)["Caught"].value("error", error::Json()) == panicked) return ReadReport{entry, std::move(report)};
  }
  return std::nullopt;
}

// Writes `bytes` beside `path` and renames them onto it, so a reader never sees half a report; a
// leftover temporary file is renamed into place when the next start opens the folder.
std::expected<void, error::FileError> replace_report(const std::filesystem::path& path, std::string_view bytes) {
  // The suffix is added to the whole name, so the temporary file lies in the same folder and the
  // rename stays within one file system. If writing it fails, the function returns before the
  // rename and the old report is untouched.
  std::filesystem::path temp = path;
  temp += failure_report::kTempSuffix;
  VEY_TRY(failure_report::write_replacing(temp, bytes));
  std::error_code code;
  std::filesystem::rename(temp, path, code);
  if (code) return std::unexpected(error::FileError::at(path, error::FileOp::Rename)(code));
  return {};
}

void write_stderr(const std::string& line) {
  // Nobody is left to tell when standard error fails.
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

// Readable lines on standard error, for the server roles' operators.
class StderrLines final : public logging::LineWriter {
 public:
  void write(std::string_view line) override { write_stderr(std::string(line)); }
};

}  // namespace

// The roles differ only in size: a Spoke gets 32 * 1,048,576 = 33,554,432 bytes for each thread, a
// Core twice that, and the remaining roles half of it.
std::uint64_t ring_bytes(const runlog::Role& role) noexcept {
  constexpr std::uint64_t kMib = 1 << 20;
  if (std::holds_alternative<runlog::role::Spoke>(role)) return 32 * kMib;
  if (std::holds_alternative<runlog::role::Core>(role)) return 64 * kMib;
  return 16 * kMib;
}

EndedUnasked EndedUnasked::at(std::string_view tree, std::string_view part) {
  return EndedUnasked{fmt::format("{}/{}", tree, part)};
}

// The exchange succeeds only while the value is still `kEmpty`. That is 0x100, one above the
// largest 8-bit code, so an exit code of 0 counts as a decision too. After `decide(1)`, a
// `decide(0)` finds 1 and changes nothing.
void ExitCode::decide(std::uint8_t code) noexcept {
  std::uint16_t empty = kEmpty;
  value_.compare_exchange_strong(empty, code, std::memory_order_acq_rel);
}

std::optional<std::uint8_t> ExitCode::decided() const noexcept {
  const std::uint16_t v = value_.load(std::memory_order_acquire);
  if (v == kEmpty) return std::nullopt;
  return static_cast<std::uint8_t>(v);
}

std::string waited_text(std::chrono::nanoseconds waited) {
  // A negative duration is shown as "0ns"; the cast to unsigned would otherwise make it a huge
  // number.
  const auto n = static_cast<std::uint64_t>(std::max<std::int64_t>(waited.count(), 0));
  const auto with_fraction = [](std::uint64_t whole, std::uint64_t fraction, int digits, std::string_view unit) {
    std::string text = std::to_string(whole);
    if (fraction != 0) {
      // The fraction is padded to the unit's full digits before its trailing zeros go. 2,050,000ns
      // is 2 whole ms and a fraction of 50,000, padded to "050000" and cut to "05", which gives
      // "2.05ms"; unpadded it would read "2.5ms". A fraction of 0 is left out above, so the loop
      // always stops at a nonzero digit.
      std::string f = fmt::format("{:0{}}", fraction, digits);
      while (f.back() == '0') f.pop_back();
      text += "." + f;
    }
    return text + std::string(unit);
  };
  if (n >= 1'000'000'000) return with_fraction(n / 1'000'000'000, n % 1'000'000'000, 9, "s");
  if (n >= 1'000'000) return with_fraction(n / 1'000'000, n % 1'000'000, 6, "ms");
  if (n >= 1'000) return with_fraction(n / 1'000, n % 1'000, 3, "µs");
  return std::to_string(n) + "ns";
}

std::expected<std::optional<Run>, StartError> Run::start(const std::filesystem::path& data_folder,
                                                         const std::optional<std::filesystem::path>& user_lock_folder,
                                                         runlog::Role role, std::chrono::nanoseconds wait) {
  const auto started = Clock::now();
  // One deadline for both locks: with a wait of 10s, a first lock that took 4s leaves 6s for the
  // second.
  const auto deadline = started + wait;
  if (user_lock_folder && !VEY_TRY(take_lock(*user_lock_folder, deadline))) return std::nullopt;
  // When this lock stays held elsewhere, a user lock taken above is still kept until the process
  // exits.
  if (!VEY_TRY(take_lock(data_folder, deadline))) return std::nullopt;
  const auto waited = Clock::now() - started;

  // The panic hook and the run log get the same header. `completed_caught_report` depends on this
  // when it looks for reports by the header of the log.
  const runlog::RunHeader header = runlog::RunHeader::this_run(role);
  auto reports = VEY_TRY(failure_report::FailureReportDir::open(data_folder), error::into<start_error::Reports>);
  auto recorder = std::make_shared<recorder::Recorder>(ring_bytes(role));
  VEY_TRY(panic_hook::install(reports.dir, header, recorder), error::into<start_error::PanicHook>);
  VEY_TRY(isolation::build_parallel_pool(0), error::into<start_error::ParallelPool>);
  auto log = VEY_TRY(runlog::RunLog::open(data_folder, header), error::into<start_error::Log>);
  if (!logging::install_bridge()) return std::unexpected(start_error::LoggerSet{});

  logging::Subscriber::Builder builder;
  builder.with(std::make_unique<logging::JsonLinesLayer>(log.log.writer()), logging::level_filter(logging::Level::Info));
  builder.with(std::make_unique<recorder::RecorderLayer>(recorder), &recorder::recorded);
  // Only these two roles also write to standard error, and only events of level Error; the run log
  // takes Info and above for every role.
  if (std::holds_alternative<runlog::role::Spoke>(role) || std::holds_alternative<runlog::role::Core>(role)) {
    builder.with(std::make_unique<logging::TextLayer>(std::make_shared<StderrLines>()),
                 [](const logging::Metadata& metadata) { return metadata.level == logging::Level::Error; });
  }
  // Events reach the layers only from here on, so the wait and the stale files found earlier are
  // logged below and not where they came up.
  if (!logging::set_global_default(builder.build())) return std::unexpected(start_error::SubscriberSet{});

  // Tests the wait that was allowed, not the time spent: a start that was given 10s and got its
  // locks at once still logs the event, with a very short time.
  if (wait != std::chrono::nanoseconds::zero()) {
    VEY_INFO(kWaitedEvent, "waited"_f = waited_text(std::chrono::duration_cast<std::chrono::nanoseconds>(waited)));
  }
  for (const auto* stale : {&reports.stale, &log.stale}) {
    for (const error::FileError& e : *stale) VEY_WARN(kStaleFileWarning, "error"_f = error::json(e));
  }
  // Needs this run's log and reports folder open, and runs with the data folder's lock held.
  settle_earlier_runs(log.log, reports.dir);
  return Run(std::move(reports.dir), std::move(log.log), std::move(recorder));
}

void Run::report_end(const error::VEYError* error, std::optional<Stuck> stuck, Clock::time_point deadline) {
  // Draining comes first, so that a caught report still in the queue has the chance to become a
  // file before the folder is searched for it.
  panic_hook::drain_reports_or_warn(deadline);
  if (error != nullptr) {
    // The finished file is tried before the writer's queue, and a new report is made only when
    // both say no. With stuck paths both are skipped, because a caught report has no place for
    // them.
    if (!stuck && completed_caught_report(*error)) return;
    if (!stuck && caught_report_with_the_writer(*error)) return;
    report_bug(*error, std::move(stuck));
  } else if (stuck) {
    // Here the stuck paths are themselves the error, so none are passed along as late ones.
    const error::VEYError stuck_error = error::escalate(std::move(*stuck));
    report_bug(stuck_error, std::nullopt);
  }
}

void Run::report_bug(const error::VEYError& error, std::optional<Stuck> stuck) {
  // Logged before `tail_of` reads the log below, so that the report's tail can hold this ending.
  log_error(error, stuck ? &*stuck : nullptr, kBugMessage);
  std::optional<error::Json> late_stuck;
  if (stuck) late_stuck = error::json(*stuck);
  const FailureReport report = FailureReport::escalated(error, std::move(late_stuck), log_.header(),
                                                        panic_hook::report_context_snapshot(), tail_of(log_));
  // Three outcomes: an error, an empty result when the report was dropped, or the path of the
  // file. The first two leave the report to a later start. A ring file that fails gets only a
  // warning, since the report itself is already there.
  const auto written = reports_.write(report);
  if (!written) {
    VEY_WARN(kReportNotWrittenWarning, "error"_f = error::json(written.error()));
    log_.report_later();
  } else if (!written->has_value()) {
    VEY_WARN(kReportDroppedWarning);
    log_.report_later();
  } else if (auto ring = reports_.write_rings(**written, *recorder_, std::nullopt); !ring) {
    VEY_WARN(kRingNotWrittenWarning, "error"_f = error::json(ring.error()));
  }
}

bool Run::completed_caught_report(const error::VEYError& error) {
  // Only an escalated panic can have a caught report; for another type the folder is not searched.
  if (error.type_name() != isolation::escalated_type_name(std::type_identity<isolation::Panicked>{})) return false;
  auto caught = caught_report_of(reports_, error::json(log_.header()), error.error().json());
  if (!caught) return false;
  // The ending is logged first, so that the completed report's log tail ends with it.
  log_error(error, nullptr, kBugMessage);
  caught->report["log_tail"] = error::json(tail_of(log_));
  // A failed rewrite leaves the caught report as it was: the panic is still filed once, only
  // without the log tail.
  if (auto replaced = replace_report(caught->path, failure_report::report_file_bytes(std::move(caught->report)));
      !replaced) {
    VEY_WARN(kReportNotWrittenWarning, "error"_f = error::json(replaced.error()));
  }
  return true;
}

bool Run::caught_report_with_the_writer(const error::VEYError& error) {
  if (error.type_name() != isolation::escalated_type_name(std::type_identity<isolation::Panicked>{})) return false;
  // The call does more than ask: a report the writer has not started is withdrawn by it. After a
  // false the caller must file its own, or the panic would end up with no report.
  if (panic_hook::take_back_caught_report(error.error().json()) != panic_hook::CaughtReport::WithTheWriter) return false;
  // The ending is logged all the same; the report itself goes without this run's log tail.
  log_error(error, nullptr, kBugMessage);
  return true;
}

void Run::report_refused(const error::Json& notice) {
  const FailureReport report =
      FailureReport::refused(notice, log_.header(), panic_hook::report_context_snapshot(), tail_of(log_));
  // Unlike a bug's report, this one gets no ring file, and a failure is only logged: the log is
  // not marked for a later start.
  const auto written = reports_.write(report);
  if (!written) {
    VEY_WARN(kRefusalNotWrittenWarning, "error"_f = error::json(written.error()));
  } else if (!written->has_value()) {
    VEY_WARN(kRefusalDroppedWarning);
  }
}

void Run::close() && {
  // Every report of the run is queued by now: the writer writes them before it is joined, and the
  // clean-exit line then follows whatever the writer logged.
  if (const std::size_t left = isolation::join_process_threads(Clock::now() + kJoinGrace); left != 0) {
    VEY_WARN(kThreadsLeftWarning, "threads"_f = left);
  }
  if (auto closed = std::move(log_).close_clean(); !closed) {
    // Goes to standard error because the log is what just failed to close.
    write_stderr(fmt::format(fmt::runtime(kCloseFailedLine), error::compact(error::json(closed.error()))));
  }
}

// The `late_stuck` field is left out, not written as null, when `stuck` is null.
void log_error(const error::VEYError& error, const Stuck* stuck, std::string_view message) {
  const std::string at = error.location().text();
  const error::Json form = error.error().json();
  if (stuck != nullptr) {
    VEY_ERROR(message, "boundary"_f = error.type_name(), "at"_f = at, "error"_f = form, "late_stuck"_f = error::json(*stuck));
  } else {
    VEY_ERROR(message, "boundary"_f = error.type_name(), "at"_f = at, "error"_f = form);
  }
}

void log_superseded(const error::VEYError& error) { log_error(error, nullptr, kSupersededMessage); }

}  // namespace vey_common::run
