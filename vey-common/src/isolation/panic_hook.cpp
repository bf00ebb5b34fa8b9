#include "vey-common/src/isolation/panic_hook.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "vey-common/src/isolation/depth.hpp"
#include "vey-common/src/isolation/panic.hpp"
#include "vey-common/src/thread/identity.hpp"

namespace vey_common::isolation {
namespace {

using isolation::PanicCapture;

// Never destroyed: threads may still panic while static objects are being torn down.
isolation::PoisonMutex<CaptureQueue>& capture_queue() {
  static auto* queue = new isolation::PoisonMutex<CaptureQueue>();
  return *queue;
}

std::atomic<std::uint64_t> newest_lost_sequence{0};

void no_caught_report(const isolation::Panicked&) noexcept {}

// The stand-in for a platform's default panic report, until failure reports are installed.
void print_uncaught(PanicCapture capture) noexcept {
  try {
    const std::string line =
        fmt::format("thread '{}' panicked at {}:\n{}\n", capture.thread, capture.location, capture.message);
    // Best effort on the way to an abort: a failed write changes nothing.
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
  } catch (...) {
  }
}

std::atomic<CaughtReporter> caught_reporter{&no_caught_report};
std::atomic<UncaughtReporter> uncaught_reporter{&print_uncaught};

std::string location_text(const std::source_location& where) {
  return fmt::format("{}:{}:{}", where.file_name(), where.line(), where.column());
}

// The thread's given name. The identity module answers "ThreadId(N)" for a thread that was never
// named; a capture says kUnnamedThread instead.
std::string given_thread_name() {
  std::string name = thread::this_thread_name();
  if (name == fmt::format("ThreadId({})", thread::this_thread_id())) {
    return std::string(kUnnamedThread);
  }
  return name;
}

PanicCapture capture_here(std::string location, std::string message) {
  return PanicCapture::make(std::move(location), given_thread_name(), thread::this_thread_id(), std::move(message),
                            std::make_shared<const error::Backtrace>(error::Backtrace::capture()));
}

void record_capture(PanicCapture capture) {
  auto lock = lock_captures();
  if (!lock) {
    raise_newest_lost(capture.sequence);
    return;
  }
  CaptureQueue& queue = **lock;
  while (queue.size() >= kCapturesKept) {
    raise_newest_lost(queue.front().sequence);
    queue.pop_front();
  }
  queue.push_back(std::move(capture));
}

// The capture of the panic that is ending the process through std::terminate: the hook's own
// capture when it is still queued, else one made here from what the exception tells.
PanicCapture terminate_capture() {
  const std::exception_ptr in_flight = std::current_exception();
  if (!in_flight) {
    return capture_here(std::string(kUnknownLocation), std::string(kTerminatedWithoutException));
  }
  try {
    std::rethrow_exception(in_flight);
  } catch (const isolation::PanicException& panic) {
    if (auto lock = lock_captures(); lock && panic.sequence() != 0) {
      CaptureQueue& queue = **lock;
      const std::uint64_t me = thread::this_thread_id();
      for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (it->sequence == panic.sequence() && it->thread_id == me) {
          PanicCapture own = std::move(*it);
          queue.erase(it);
          return own;
        }
      }
    }
    return capture_here(location_text(panic.where()), panic.message());
  } catch (...) {
    return capture_here(std::string(kUnknownLocation), std::string(isolation::kNonTextPayload));
  }
}

[[noreturn]] void on_terminate() noexcept {
  // A failure while reporting must not loop back here.
  static thread_local bool reporting = false;
  if (!reporting) {
    reporting = true;
    try {
      report_uncaught(terminate_capture());
    } catch (...) {
    }
  }
  std::abort();
}

}  // namespace

std::optional<CaptureGuard> lock_captures() { return capture_queue().try_lock_ladder(kCaptureLockWaits); }

std::uint64_t newest_lost() noexcept { return newest_lost_sequence.load(std::memory_order_acquire); }

void raise_newest_lost(std::uint64_t sequence) noexcept {
  std::uint64_t seen = newest_lost_sequence.load(std::memory_order_relaxed);
  while (seen < sequence &&
         !newest_lost_sequence.compare_exchange_weak(seen, sequence, std::memory_order_acq_rel)) {
  }
}

std::uint64_t hook(const isolation::Payload& payload, std::source_location where) {
  PanicCapture capture = capture_here(location_text(where), isolation::payload_text(payload));
  if (isolation::isolate_depth() == 0) {
    report_uncaught(std::move(capture));
    std::abort();
  }
  const std::uint64_t sequence = capture.sequence;
  record_capture(std::move(capture));
  return sequence;
}

void set_reporters(CaughtReporter caught, UncaughtReporter uncaught) noexcept {
  caught_reporter.store(caught != nullptr ? caught : &no_caught_report, std::memory_order_release);
  uncaught_reporter.store(uncaught != nullptr ? uncaught : &print_uncaught, std::memory_order_release);
}

void report_caught(const isolation::Panicked& panicked) noexcept {
  caught_reporter.load(std::memory_order_acquire)(panicked);
}

void report_uncaught(PanicCapture capture) noexcept {
  uncaught_reporter.load(std::memory_order_acquire)(std::move(capture));
}

void install_terminate_handler() noexcept { std::set_terminate(&on_terminate); }

}  // namespace vey_common::isolation
