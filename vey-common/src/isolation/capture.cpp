/*
 * Numbers panic captures from one process-wide atomic counter and pairs each caught panic with the
 * capture recorded for it. A catch notes the next number before its work runs, and that number
 * later separates its own captures from older ones. On a catch, the payload's text becomes the
 * message looked up in the locked queue, and the result goes to the hook's report. Destroying a
 * payload can itself panic, which feeds back into the same path.
 */
#include "vey-common/src/isolation/capture.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>

#include "vey-common/src/isolation/panic.hpp"
#include "vey-common/src/isolation/panic_hook.hpp"
#include "vey-common/src/thread/identity.hpp"

namespace vey_common::isolation {
namespace {

constexpr std::uint64_t kMaxSequence = std::numeric_limits<std::uint64_t>::max();

std::atomic<std::uint64_t> captures_made_count{0};

// Adds 1 and gives the new value, staying at the largest value once there.
std::uint64_t count_capture() noexcept {
  // A failed exchange reloads `seen`, so each retry tests the limit again. On success `seen` still
  // holds the old value, hence the `seen + 1` returned.
  std::uint64_t seen = captures_made_count.load(std::memory_order_relaxed);
  while (seen != kMaxSequence &&
         !captures_made_count.compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel)) {
  }
  return seen == kMaxSequence ? kMaxSequence : seen + 1;
}

using Queue = isolation::CaptureQueue;

// Removes and returns the newest capture that fits, if any.
template <class Fits>
std::optional<PanicCapture> take_newest(Queue& queue, Fits fits) {
  // Searches from the back, where the newest captures sit. The erase invalidates `it`, so the
  // function returns at once.
  for (auto it = queue.end(); it != queue.begin();) {
    --it;
    if (fits(*it)) {
      PanicCapture taken = std::move(*it);
      queue.erase(it);
      return taken;
    }
  }
  return std::nullopt;
}

}  // namespace

std::uint64_t captures_made() noexcept { return captures_made_count.load(std::memory_order_acquire); }

PanicCapture PanicCapture::make(std::string location, std::string thread, std::uint64_t thread_id,
                                std::string message, std::shared_ptr<const Backtrace> backtrace) {
  return PanicCapture{
      .location = std::move(location),
      .thread = std::move(thread),
      .message = std::move(message),
      .backtrace = std::move(backtrace),
      .thread_id = thread_id,
      .sequence = count_capture(),
  };
}

Panicked PanicCapture::into_panicked() && {
  // The text is needed twice: the capture keeps its own message when it moves into the result.
  std::string message_copy = message;
  return Panicked{.message = std::move(message_copy), .capture = std::move(*this)};
}

CatchBegan CatchBegan::now() noexcept {
  const std::uint64_t made = captures_made();
  // After 7 captures the catch starts at 8, so number 7 no longer fits. At the limit it stays put,
  // since wrapping to 0 would admit every queued capture.
  return CatchBegan(made == kMaxSequence ? kMaxSequence : made + 1);
}

std::expected<PanicCapture, MissingCapture> CatchBegan::take_capture(std::string_view message) const {
  // Held until the return, so the location count and the take that follows see the same queue.
  auto lock = isolation::lock_captures();
  if (!lock) {
    return std::unexpected(NoMatch{});
  }
  Queue& queue = **lock;
  const std::uint64_t begin = start_;
  const auto since_catch = [&](const PanicCapture& c) {
    return c.sequence >= begin && c.message == message;
  };

  const std::uint64_t me = thread::this_thread_id();
  if (auto own = take_newest(queue, [&](const PanicCapture& c) { return since_catch(c) && c.thread_id == me; })) {
    return std::move(*own);
  }
  if (isolation::newest_lost() >= begin) {
    return std::unexpected(Lost{});
  }

  std::vector<std::string> locations;
  for (const PanicCapture& c : queue) {
    if (since_catch(c)) {
      locations.push_back(c.location);
    }
  }
  // `std::unique` drops only adjacent repeats, so the sort must come first. Two captures from one
  // location leave one entry and are not ambiguous.
  std::sort(locations.begin(), locations.end());
  locations.erase(std::unique(locations.begin(), locations.end()), locations.end());
  if (locations.size() >= 2) {
    return std::unexpected(Ambiguous{.locations = std::move(locations)});
  }
  if (auto other = take_newest(queue, since_catch)) {
    return std::move(*other);
  }
  return std::unexpected(NoMatch{});
}

Panicked CatchBegan::caught(const Payload& payload) const {
  std::string message = payload_text(payload);
  auto capture = take_capture(message);
  // Moved only now, because `take_capture` read the text through a view.
  Panicked panicked{.message = std::move(message), .capture = std::move(capture)};
  isolation::report_caught(panicked);
  return panicked;
}

void CatchBegan::drop_caught(Payload payload) const {
  for (;;) {
    auto* owned = std::get_if<OwnedValue>(&payload);
    if (owned == nullptr) {
      return;  // texts have no close step
    }
    Payload next;
    try {
      owned->close();
      return;
    } catch (...) {
      next = current_payload();
    }
    static_cast<void>(caught(next));
    payload = std::move(next);  // releases the storage of the one that panicked
  }
}

Payload current_payload() {
  try {
    // Needs an exception being handled; without one, a bare `throw` terminates the process.
    throw;
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (const PanicException& panic) {
    return panic.take_payload();
  } catch (...) {
    return foreign_payload(std::current_exception());
  }
}

}  // namespace vey_common::isolation
