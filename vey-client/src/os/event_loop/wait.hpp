#pragma once
// The arithmetic of one sleep: how many whole milliseconds the window system may wait for
// `WaitUntil`, and which cause the pass that follows has. Kept apart so tests feed it instants.
#include <cstdint>

#include "vey-client/src/os/event_loop/events.hpp"

namespace vey_client::os::event_loop {

// The wait until `until`, rounded up to whole milliseconds (so the loop never wakes before the
// instant and spins), 0 when it has come, at most the largest `int` SDL accepts.
[[nodiscard]] int wait_millis(Instant now, Instant until) noexcept;

// The cause of the pass after a sleep that ended at `now`: the instant reached only when
// now ≥ `at`, whatever woke the loop.
[[nodiscard]] StartCause cause_after_wait(const ControlFlow& flow, Instant now) noexcept;

}  // namespace vey_client::os::event_loop
