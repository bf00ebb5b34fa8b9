// The panic hook: the routine that runs at the raise point of every panic, before anything unwinds.
//
// Its capture half (here) records what isolation boundaries need to explain a caught panic:
// inside a boundary (isolate_depth() > 0) it numbers a `PanicCapture` and appends it to the
// process-wide capture queue (at most kCapturesKept, oldest first; an evicted or dropped capture
// raises `newest_lost()`). Outside every boundary it hands the capture to `report_uncaught` and
// aborts the process at once (SIGABRT: no destructors, no unwinding, no exit code of our own).
//
// Its report-filing half (failure reports on disk, once per location in a run) plugs in through
// `set_reporters`. Until then `report_caught` does nothing and `report_uncaught` prints one line
// on standard error, as a platform's default panic report would.
//
// A panic that cannot unwind (one leaving a `noexcept` function or a destructor, or an exception
// escaping a thread) ends in std::terminate; `install_terminate_handler` makes that an uncaught
// panic report followed by the same abort.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <source_location>

#include "vey-common/src/isolation/capture.hpp"
#include "vey-common/src/isolation/payload.hpp"
#include "vey-common/src/isolation/poison.hpp"

namespace vey_common::isolation {

// How many captures wait in the queue for their boundary.
inline constexpr std::size_t kCapturesKept = 64;

// The capture queue's lock ladder: tried at once, then after each of these waits (a little over
// 100 ms in all), so that a panicking thread or a catch never blocks indefinitely.
inline constexpr std::array<std::chrono::microseconds, 6> kCaptureLockWaits = {
    std::chrono::microseconds(50),    std::chrono::microseconds(1'000),
    std::chrono::microseconds(4'000), std::chrono::microseconds(15'000),
    std::chrono::microseconds(30'000), std::chrono::microseconds(50'000)};

// The thread of a capture whose thread was never named.
inline constexpr std::string_view kUnnamedThread = "<unnamed>";
// Where an uncaught panic's location is unknown (a foreign exception reaching std::terminate).
inline constexpr std::string_view kUnknownLocation = "<unknown>";
// The message of a std::terminate without any exception in flight.
inline constexpr std::string_view kTerminatedWithoutException = "the process was terminated without a panic";

// Oldest first.
using CaptureQueue = std::deque<isolation::PanicCapture>;
using CaptureGuard = isolation::PoisonMutex<CaptureQueue>::Guard;

// The capture queue's lock through kCaptureLockWaits, or nothing when every try failed. A lock
// left poisoned is used as it is. Hold it briefly: panicking threads wait on it.
[[nodiscard]] std::optional<CaptureGuard> lock_captures();

// The highest sequence number of any capture that left the queue without being taken (0: none).
[[nodiscard]] std::uint64_t newest_lost() noexcept;
// Raises newest_lost() to `sequence` when that is higher (an atomic maximum).
void raise_newest_lost(std::uint64_t sequence) noexcept;

// The hook, called by `raise_panic` only: inside a boundary, captures the panic and returns its
// sequence number; outside every boundary, reports it and aborts without returning.
std::uint64_t hook(const isolation::Payload& payload, std::source_location where);

// The report-filing half of the hook (`panic_hook::install`, failure reports) installs these two.
// Both are called from panic paths and must not panic.
using CaughtReporter = void (*)(const isolation::Panicked& panicked) noexcept;
using UncaughtReporter = void (*)(isolation::PanicCapture capture) noexcept;
// Replaces both reporters; a null pointer restores that one's default.
void set_reporters(CaughtReporter caught, UncaughtReporter uncaught) noexcept;

// Files a caught panic (every boundary calls it once per caught panic, before destroying the
// payload).
void report_caught(const isolation::Panicked& panicked) noexcept;
// Reports a panic that will end the process; the caller aborts afterwards.
void report_uncaught(isolation::PanicCapture capture) noexcept;

// Makes std::terminate report an uncaught panic and abort. Idempotent; the run's start calls it.
void install_terminate_handler() noexcept;

}  // namespace vey_common::isolation
