#pragma once
// The loop's user event: one per watched source that ended, posted by the watcher tasks through
// the loop's proxy from the runtime's worker thread.
//
//   StuckNotice      "stuck-notice": the stuck sweeper found a scope past its deadline
//   Signal           "signal": SIGTERM or SIGINT arrived (SIGTERM wins when both did)
//   TransportEnded   "receive-end": the task "receive" ended, however it ended
#include <expected>
#include <optional>
#include <variant>

#include "vey-client/src/os/event_loop/event_loop.hpp"
#include "vey-common/src/isolation/handle.hpp"
#include "vey-common/src/signal/signal.hpp"

namespace vey_client::supervisor {

// The end of the task "receive": finished, aborted, or panicked. Empty when its end was already
// taken elsewhere (never, while "receive-end" is its only reader).
using ReceiveEnd = std::optional<std::expected<void, vey_common::isolation::TaskError>>;

namespace client_event {
struct StuckNotice {};
struct Signal {
  vey_common::signal::Signal signal;
};
struct TransportEnded {
  ReceiveEnd end;
};
}  // namespace client_event

using ClientEvent = std::variant<client_event::StuckNotice, client_event::Signal, client_event::TransportEnded>;
// The source that ended, as the supervisor acts on it: the event's own payload.
using SourceEnd = ClientEvent;

using Proxy = os::event_loop::EventLoopProxy<ClientEvent>;
using EventLoop = os::event_loop::EventLoop<ClientEvent>;

}  // namespace vey_client::supervisor
