#include "vey-common/src/panic_hook/reports.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "vey-common/src/error/try.hpp"
#include "vey-common/src/isolation/handle.hpp"
#include "vey-common/src/isolation/isolate.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/isolation/panic_hook.hpp"
#include "vey-common/src/panic_hook/context.hpp"
#include "vey-common/src/runtime/channel.hpp"
#include "vey-common/src/sync/try_lock.hpp"
#include "vey-common/src/thread/identity.hpp"

namespace vey_common::panic_hook {
namespace {

VEY_LOG_TARGET("vey_common::panic_hook");

using failure_report::FailureReport;
using failure_report::FailureReportDir;

// Reports queued and not yet finished, and the wake-up of those who wait for it to fall.
struct ReportsLeft {
  std::mutex mutex;
  std::condition_variable fell;
  std::uint64_t count = 0;
};
// Never destroyed: the writer and panicking threads may use it while statics are torn down.
ReportsLeft& reports_left_state() {
  static auto* state = new ReportsLeft();
  return *state;
}

// Stands for one report counted in ReportsLeft until the writer finished with it or it was dropped.
class Unfinished {
 public:
  Unfinished() = default;
  Unfinished(Unfinished&& other) noexcept : held_(std::exchange(other.held_, false)) {}
  Unfinished& operator=(Unfinished&&) = delete;
  ~Unfinished() {
    if (!held_) return;
    ReportsLeft& left = reports_left_state();
    {
      std::lock_guard lock(left.mutex);
      if (left.count > 0) --left.count;
    }
    left.fell.notify_all();
  }

 private:
  bool held_ = true;
};

struct RingFile {
  bool present = false;
  std::optional<recorder::CapturedRing> own;
};

// A caught report in the queue, shared with `take_back_caught_report`: whichever of the writer and
// the end of the run moves it out of Queued first decides who files the failure.
struct CaughtClaim {
  enum State : std::uint8_t { Queued, Started, TakenBack };
  error::Json panicked;
  std::atomic<State> state{Queued};
};

// The caught reports queued in this run (a few: one per panic location); only grows.
struct CaughtClaims {
  std::mutex mutex;
  std::vector<std::shared_ptr<CaughtClaim>> queued;
};
CaughtClaims& caught_claims() {
  static auto* claims = new CaughtClaims();
  return *claims;
}

struct QueuedReport {
  FailureReport report;
  RingFile rings;
  Unfinished unfinished;
  std::shared_ptr<CaughtClaim> claim;  // caught reports only
};

struct Installed {
  FailureReportDir dir;
  runlog::RunHeader header;
  std::shared_ptr<recorder::Recorder> recorder;
  runtime::Sender<QueuedReport> queue;

  [[nodiscard]] FailureReport report(failure_report::Cause cause, failure_report::LogTail tail) const {
    return FailureReport{
        .cause = std::move(cause),
        .run = header,
        .context = report_context_snapshot(),
        .backtrace = std::nullopt,
        .log_tail = std::move(tail),
        .time = std::chrono::system_clock::now(),
    };
  }
};

// Set once, never removed (reports may be filed until the process ends).
std::atomic<Installed*> installed_state{nullptr};
std::mutex install_mutex;

thread_local bool on_report_writer = false;

// (kind, key) pairs seen in this run; only grows.
struct Survived {
  std::mutex mutex;
  std::set<std::pair<std::string, std::string>> seen;
};
Survived& survived_state() {
  static auto* state = new Survived();
  return *state;
}

void write_report(const FailureReportDir& dir, recorder::Recorder& recorder, const FailureReport& report,
                  RingFile rings) {
  const auto pending = dir.write_pending(report);
  if (!pending) {
    VEY_WARN(kNotWrittenWarning, "error"_f = error::json(pending.error()));
    return;
  }
  if (!pending->has_value()) return;  // the folder is full
  if (rings.present) {
    if (auto ring = dir.write_rings((*pending)->final, recorder, std::move(rings.own)); !ring) {
      VEY_WARN(kRingNotWrittenWarning, "error"_f = error::json(ring.error()));
    }
  }
  if (auto published = dir.publish(**pending); !published) {
    VEY_WARN(kNotPublishedWarning, "error"_f = error::json(published.error()));
  }
}

void write_reports(FailureReportDir dir, std::shared_ptr<recorder::Recorder> recorder,
                   runtime::Receiver<QueuedReport> inbox) {
  on_report_writer = true;
  for (;;) {
    auto next = inbox.recv_for(std::chrono::hours(24));
    if (!next) {
      if (next.error() == runtime::RecvFailure::Closed) return;
      continue;
    }
    QueuedReport queued = std::move(*next);
    if (queued.claim) {
      auto queued_state = CaughtClaim::Queued;
      if (!queued.claim->state.compare_exchange_strong(queued_state, CaughtClaim::Started)) continue;
    }
    static_cast<void>(isolation::isolate(
        [&] { write_report(dir, *recorder, queued.report, std::move(queued.rings)); }));
  }
}

void enqueue(failure_report::Cause cause, std::optional<recorder::CapturedRing> own_ring,
             std::shared_ptr<CaughtClaim> claim) {
  Installed* state = installed_state.load(std::memory_order_acquire);
  if (state == nullptr) return;
  std::uint64_t unfinished_before = 0;
  {
    ReportsLeft& left = reports_left_state();
    std::lock_guard lock(left.mutex);
    unfinished_before = left.count++;
  }
  QueuedReport queued{
      .report = state->report(std::move(cause), failure_report::log_tail::NotRead{}),
      .rings = unfinished_before < kRingFilesInFlight ? RingFile{true, std::move(own_ring)} : RingFile{},
      .unfinished = Unfinished(),
      .claim = std::move(claim),
  };
  // Full or closed: the report is dropped and its Unfinished ends with the refused value.
  static_cast<void>(state->queue.try_send(std::move(queued)));
}

void write_caught_report(const isolation::Panicked& panicked) noexcept {
  try {
    Installed* state = installed_state.load(std::memory_order_acquire);
    if (state == nullptr) return;
    const std::string& key = panicked.capture ? panicked.capture->location : panicked.message;
    if (!first_this_run(kCaughtKind, key)) return;
    auto claim = std::make_shared<CaughtClaim>();
    claim->panicked = error::json(panicked);
    {
      CaughtClaims& claims = caught_claims();
      std::lock_guard lock(claims.mutex);
      claims.queued.push_back(claim);
    }
    enqueue(failure_report::cause::Caught{panicked}, state->recorder->take_own_ring(), std::move(claim));
  } catch (...) {
    // A report that cannot be built (memory) is lost; the panic is still caught.
  }
}

void write_uncaught_report(isolation::PanicCapture capture) noexcept {
  try {
    Installed* state = installed_state.load(std::memory_order_acquire);
    if (state == nullptr) return;
    std::vector<isolation::Panicked> panicked;
    if (auto lock = isolation::lock_captures()) {
      isolation::CaptureQueue& captures = **lock;
      isolation::CaptureQueue others;
      for (isolation::PanicCapture& queued : captures) {
        if (queued.thread_id == capture.thread_id) {
          panicked.push_back(std::move(queued).into_panicked());
        } else {
          others.push_back(std::move(queued));
        }
      }
      captures = std::move(others);
    }
    panicked.push_back(std::move(capture).into_panicked());
    const FailureReport report =
        state->report(failure_report::cause::Panic{std::move(panicked)}, failure_report::log_tail::Aborted{});
    // On the way to an abort every failure is ignored: there is nobody left to tell.
    if (const auto written = state->dir.write(report); written && written->has_value()) {
      static_cast<void>(state->dir.write_rings(**written, *state->recorder, std::nullopt));
    }
    if (!on_report_writer) {
      static_cast<void>(drain_reports(std::chrono::steady_clock::now() + kUncaughtDrain));
    }
  } catch (...) {
  }
}

}  // namespace

namespace detail {
bool context_installed() noexcept { return installed_state.load(std::memory_order_acquire) != nullptr; }
}  // namespace detail

bool installed() noexcept { return installed_state.load(std::memory_order_acquire) != nullptr; }

std::expected<void, isolation::SpawnError> install(FailureReportDir dir, runlog::RunHeader header,
                                                   std::shared_ptr<recorder::Recorder> recorder) {
  std::lock_guard lock(install_mutex);
  if (installed()) return {};
  auto [sender, receiver] = runtime::channel<QueuedReport>(kReportQueueCapacity);
  // The body runs behind the spawn's boundary, so a panic on this thread is captured and caught
  // like one inside any boundary, whatever it hits.
  auto inbox = std::make_shared<runtime::Receiver<QueuedReport>>(std::move(receiver));
  // The stop closes the queue: the writer still writes what was queued, then returns; a report
  // queued later is dropped.
  auto closer = std::make_shared<runtime::Sender<QueuedReport>>(sender);
  VEY_TRY(isolation::spawn_for_process(
      std::string(kReportWriterThread),
      [dir, recorder, inbox] { write_reports(dir, recorder, std::move(*inbox)); }, [closer] { closer->close(); }));
  installed_state.store(new Installed{std::move(dir), std::move(header), std::move(recorder), std::move(sender)},
                        std::memory_order_release);
  isolation::install_terminate_handler();
  set_reporters(&write_caught_report, &write_uncaught_report);
  return {};
}

bool first_this_run(std::string_view kind, std::string_view key) {
  Survived& state = survived_state();
  auto lock = sync::try_lock_ladder(state.mutex);
  if (!lock.owns_lock()) return true;
  return state.seen.emplace(std::string(kind), std::string(key)).second;
}

void queue(failure_report::Cause cause, std::optional<recorder::CapturedRing> own_ring) {
  enqueue(std::move(cause), std::move(own_ring), nullptr);
}

std::string survived_key(const error::Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object() && !value.empty()) return value.begin().key();
  return std::string();
}

void report_survived_value(std::string_view kind, error::Json value) {
  if (!installed()) return;
  if (!first_this_run(kind, survived_key(value))) return;
  queue(failure_report::cause::Survived{.boundary = std::string(kind), .error = std::move(value)}, std::nullopt);
}

bool drain_reports(std::chrono::steady_clock::time_point deadline) {
  ReportsLeft& left = reports_left_state();
  std::unique_lock lock(left.mutex);
  return left.fell.wait_until(lock, deadline, [&] { return left.count == 0; });
}

void drain_reports_or_warn(std::chrono::steady_clock::time_point deadline) {
  if (!drain_reports(deadline)) VEY_WARN(kDrainWarning);
}

std::uint64_t reports_left() {
  ReportsLeft& left = reports_left_state();
  std::lock_guard lock(left.mutex);
  return left.count;
}

CaughtReport take_back_caught_report(const error::Json& panicked) {
  std::shared_ptr<CaughtClaim> claim;
  {
    CaughtClaims& claims = caught_claims();
    std::lock_guard lock(claims.mutex);
    for (const auto& queued : claims.queued) {
      if (queued->panicked == panicked) claim = queued;
    }
  }
  if (!claim) return CaughtReport::NotQueued;
  auto queued_state = CaughtClaim::Queued;
  if (claim->state.compare_exchange_strong(queued_state, CaughtClaim::TakenBack)) return CaughtReport::TakenBack;
  return queued_state == CaughtClaim::TakenBack ? CaughtReport::TakenBack : CaughtReport::WithTheWriter;
}

}  // namespace vey_common::panic_hook
