// Panic captures and caught panics.
//
// At the raise point the panic hook records a `PanicCapture` (location, thread, message,
// backtrace) in a bounded process-wide queue, but only while the thread is inside a boundary. At
// the catch point the boundary asks its `CatchBegan` for the capture that belongs to its own catch
// and builds a `Panicked`; when the capture cannot be found it says why (`MissingCapture`).
//
// Matching, for a catch that began when the next capture number was B, and a message M:
//   1. the newest capture numbered at least B, with message M, made by this thread;
//   2. else `Lost` when a capture numbered at least B left the queue unread;
//   3. else, when captures with message M from two or more distinct locations were made since B
//      (by other threads: a panic carried to a waiting thread), `Ambiguous`, leaving them queued;
//   4. else the newest capture numbered at least B with message M from any thread, or `NoMatch`.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "vey-common/src/error/backtrace.hpp"
#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/isolation/payload.hpp"

namespace vey_common::isolation {

struct Panicked;

using error::Backtrace;

// What the panic hook captured for one panic raised inside a boundary.
struct PanicCapture {
  std::string location;  // "file:line:column"
  std::string thread;    // the thread's name, or "<unnamed>" (isolation::kUnnamedThread)
  std::string message;   // payload_text of the panic's payload
  std::shared_ptr<const Backtrace> backtrace;  // copies of a capture share one backtrace
  std::uint64_t thread_id = 0;  // thread::this_thread_id() of the panicking thread
  std::uint64_t sequence = 0;   // 1 for the first capture of the process; saturates

  // Numbers a new capture (the panic hook's step; nobody else makes captures).
  [[nodiscard]] static PanicCapture make(std::string location, std::string thread,
                                         std::uint64_t thread_id, std::string message,
                                         std::shared_ptr<const Backtrace> backtrace);

  // The caught panic this capture stands for (captures that no boundary took).
  [[nodiscard]] Panicked into_panicked() &&;
};

// Why a `Panicked` has no capture; see the matching rules above.
struct NoMatch {};       // nothing fits (or the queue's lock was not had in time)
struct Ambiguous {       // other threads' captures from several locations fit equally
  std::vector<std::string> locations;  // distinct, in ascending byte order
};
struct Lost {};          // a capture made since the catch began left the queue unread
using MissingCapture = std::variant<NoMatch, Ambiguous, Lost>;

// A caught panic.
struct Panicked {
  std::string message;
  std::expected<PanicCapture, MissingCapture> capture;
};

// JSON and debug forms. A capture shows where and on which thread it panicked, and its backtrace's
// listing of frames; its message (already in the Panicked), thread number and sequence stay out.
inline auto describe(const PanicCapture& c) {
  using namespace error::describing;
  return record("PanicCapture", field("location", c.location), field("thread", c.thread),
                field("backtrace", c.backtrace != nullptr ? c.backtrace->text() : std::string()));
}
inline auto describe(const NoMatch&) { return error::describing::unit_variant("NoMatch"); }
inline auto describe(const Lost&) { return error::describing::unit_variant("Lost"); }
inline auto describe(const Ambiguous& a) {
  using namespace error::describing;
  return variant("Ambiguous", field("locations", a.locations));
}
inline auto describe(const Panicked& p) {
  using namespace error::describing;
  return record("Panicked", field("message", p.message), field("capture", p.capture));
}
constexpr std::string_view escalated_type_name(std::type_identity<Panicked>) {
  return "vey_common::isolation::Panicked";
}

// How many captures the process has made (the number of the newest one).
[[nodiscard]] std::uint64_t captures_made() noexcept;

// The start of one catch: the number the next capture will get. Every capture made after this
// moment is numbered at least `start()`; earlier ones are never taken by this catch.
class CatchBegan {
 public:
  [[nodiscard]] static CatchBegan now() noexcept;

  [[nodiscard]] std::uint64_t start() const noexcept { return start_; }

  // The capture of this catch for a panic with `message` (removed from the queue), or why not.
  [[nodiscard]] std::expected<PanicCapture, MissingCapture> take_capture(std::string_view message) const;

  // The boundary's steps for a caught payload: builds its `Panicked` and hands it to the hook's
  // report_caught. The payload itself is left for `drop_caught`.
  [[nodiscard]] Panicked caught(const Payload& payload) const;

  // Destroys a payload behind this catch: a panic in its close step is reported as a further caught
  // panic and its payload destroyed in turn, until one goes quietly.
  void drop_caught(Payload payload) const;

  // The same for any value: its close step (if it has one) behind this catch; the caller's
  // destructor then frees it.
  template <class T>
  void drop_caught_value(T& value) const;

 private:
  explicit CatchBegan(std::uint64_t start) noexcept : start_(start) {}
  std::uint64_t start_;
};

// The payload of the exception being handled, inside a `catch (...)`. Rethrows what must not be
// stopped (a thread's forced unwinding).
[[nodiscard]] Payload current_payload();

template <class T>
void CatchBegan::drop_caught_value(T& value) const {
  if constexpr (Closable<T>) {
    Payload next;
    try {
      value.close();
      return;
    } catch (...) {
      next = current_payload();
    }
    static_cast<void>(caught(next));
    drop_caught(std::move(next));
  }
}

}  // namespace vey_common::isolation
