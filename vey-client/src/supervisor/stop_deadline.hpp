#pragma once
// A stop (SIGTERM, SIGINT) ends the run within half a second at any moment of it.
//
// The ordered end runs on the main thread, which may be inside the driver when the signal comes:
// lavapipe makes a present, an image view or a sampler wait behind its queue thread, and that
// thread may be compiling a pipeline for seconds (pipeline/ahead.hpp). A helper thread inside a
// driver compile cannot be interrupted either, nor a worker decoding a large asset file. So the
// signal watcher arms this clock as the signal arrives, and the thread "stop-deadline" ends the
// run itself once `kStopDeadline` has passed without the main thread's end having left the process:
//
//   signal ──arm──▶ StopClock ──(kStopDeadline, still running)──▶ end_past_deadline() ──▶ leave(code)
//
// What a run must do on its way out still happens there, and nothing waits on a driver thread:
// the warning line, the goodbye on an open link, the exit code (a clean quit unless the main
// thread's end already decided one), the run log's clean-exit line. Every file the program writes
// is written whole (written aside, then renamed over), so leaving in the middle of a write keeps
// the old file whole; the run's locks are file locks that the process's end releases. What the
// ordered end would still have found (a thread stuck past its grace) is not reported then: the
// player asked the run to end, and the driver's threads are not ours to wait for.
//
// Threads: `arm` from any thread (the signal watcher's task); the deadline's thread waits on the
// clock alone; `close` from the owner before it finishes the thread's tree.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "vey-common/src/isolation/handle.hpp"
#include "vey-common/src/isolation/record.hpp"
#include "vey-common/src/isolation/spawn_error.hpp"
#include "vey-common/src/isolation/tree.hpp"
#include "vey-common/src/signal/signal.hpp"

namespace vey_client::supervisor {

// What is left of the half second once the process's own end (the kernel freeing a large address
// space and a hundred threads) is paid: measured 0.1–0.35 s under load.
// On two uncontended cores (LP_NUM_THREADS=2, the other six busy, 3 runs each) SIGTERM → exit at
// moments 0-4 took medians of 0.26, 0.23, 0.32, 0.24 and 0.38 s.
// FIXME: on a machine loaded past ~20 that end alone takes up to 1.5 s. With 2 lavapipe threads
// (load 20–25, cold, 3 runs each) SIGTERM → exit at moments 0–4 of the start benchmark took
// medians of 0.45, 0.87, 0.72, 1.81 and 0.78 s (0.18–3.8 s), with the log closed by 0.15–0.43 s.
// After the clean-exit line /proc shows the main thread a zombie and one thread left running on
// its own: the kernel freeing the address space (the helpers' devices, their compilers' memory,
// the textures), which a loaded machine gives a share of one core. Not tried: handing that
// teardown to a child that shares the address space and outlives the process by a moment.
inline constexpr std::chrono::milliseconds kStopDeadline{250};
inline constexpr std::string_view kStopDeadlineTree = "stop-deadline";
// Logged once a run, by the main thread's end or the deadline's, whichever takes the stop first.
inline constexpr std::string_view kSignalQuit = "a signal ends the run as the player's quit";
inline constexpr std::string_view kStopDeadlinePassed =
    "the stop's deadline passed: the run ends without waiting for what still runs";

class StopClock {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  // `signal` came at `at`; the first arm counts.
  void arm(Instant at, vey_common::signal::Signal signal);
  // The signal of the first arm; none before.
  [[nodiscard]] std::optional<vey_common::signal::Signal> signal();
  // True for the first caller only: that one logs the signal's quit.
  [[nodiscard]] bool tell_once();
  // No deadline will be kept any more: waiters return.
  void close();
  // Waits until armed (the stop's instant) or closed (none).
  [[nodiscard]] std::optional<Instant> await_armed();
  // Waits until `deadline`: true when it passed, false when the clock was closed first.
  [[nodiscard]] bool await_deadline(Instant deadline);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Instant> armed_;
  std::optional<vey_common::signal::Signal> signal_;
  bool closed_ = false;
  bool told_ = false;
};

// The thread that keeps the deadline: runs `end` once the clock's stop is `kStopDeadline` old,
// unless the clock was closed before.
class StopDeadline {
 public:
  [[nodiscard]] static std::expected<StopDeadline, vey_common::isolation::SpawnError> start(
      const std::shared_ptr<vey_common::isolation::record::Recorded>& recorded, std::shared_ptr<StopClock> clock,
      std::function<void()> end);

  StopDeadline(StopDeadline&&) noexcept = default;
  StopDeadline& operator=(StopDeadline&&) = delete;
  // Closes the clock, then finishes the thread's tree.
  ~StopDeadline();

 private:
  using Keeper = vey_common::isolation::Handle<void, vey_common::isolation::Panicked>;
  StopDeadline(std::shared_ptr<StopClock> clock, vey_common::isolation::tree::SpawnTree<Keeper> tree)
      : clock_(std::move(clock)), tree_(std::move(tree)) {}

  std::shared_ptr<StopClock> clock_;
  vey_common::isolation::tree::SpawnTree<Keeper> tree_;
};

// The run's end from the deadline's thread: logs the signal's quit (unless the main thread did) and
// the warning, says goodbye on the run's transport, decides a clean quit's code (unless one was
// decided), writes the log's clean-exit line; gives the decided code. Reads the transport and the
// log's closer from the process-wide cells (logoff.hpp).
[[nodiscard]] std::uint8_t end_past_deadline(StopClock& clock);

}  // namespace vey_client::supervisor
