#pragma once
// The arithmetic of one sleep: until when the loop sleeps, how many whole milliseconds the window
// system may wait, and which cause the pass that follows has. Kept apart so tests feed it instants.
#include <cstdint>
#include <optional>

#include "vey-client/src/os/event_loop/events.hpp"

namespace vey_client::os::event_loop {

// The instant a sleep ends at, whatever events come first: the earlier of the flow's `WaitUntil`
// instant and the earliest redraw a window asked for at an instant; none (sleep until an event)
// when there is neither.
[[nodiscard]] std::optional<Instant> wake_instant(const ControlFlow& flow, std::optional<Instant> redraw_at) noexcept;

// The wait until `until`, rounded up to whole milliseconds (so the loop never wakes before the
// instant and spins), 0 when it has come, at most the largest `int` SDL accepts.
[[nodiscard]] int wait_millis(Instant now, Instant until) noexcept;

// The cause of the pass after a sleep that ended at `now`: the instant reached only when
// now ≥ `at`, whatever woke the loop.
[[nodiscard]] StartCause cause_after_wait(const ControlFlow& flow, Instant now) noexcept;

}  // namespace vey_client::os::event_loop
