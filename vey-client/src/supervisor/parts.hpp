#pragma once
// The supervisor's long-lived machinery, built once before the event loop runs:
//
//   supervision   the async runtime (one worker), the stuck record and its "stuck-sweeper" thread
//   watchers      the tree "watchers": the tasks "stuck-notice" and "signal" (which arms the
//                 stop's clock as the signal arrives: stop_deadline.hpp)
//   transport     the tree "transport": the run's `ClientTransport` (its task "receive") and the
//                 task "receive-end" that reports how "receive" ended
//
//   auto parts = Parts::build(loop.proxy());
//   if (!parts) finish with parts.error().stuck, .deadline and .error
//
// Each watcher task waits for one thing, posts one `ClientEvent` through its own proxy and ends.
// Build on the main thread, outside every task.
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <utility>

#include "vey-client/src/decide/decide.hpp"
#include "vey-client/src/supervisor/client_event.hpp"
#include "vey-client/src/supervisor/stop_deadline.hpp"
#include "vey-common/src/isolation/handle.hpp"
#include "vey-common/src/isolation/tree.hpp"
#include "vey-common/src/run/supervision.hpp"
#include "vey-transport/src/client/transport.hpp"

namespace vey_client::supervisor {

using Instant = std::chrono::steady_clock::time_point;
using TaskHandle = vey_common::isolation::Handle<void, vey_common::isolation::TaskError>;

inline constexpr std::string_view kWatchersTree = "watchers";
inline constexpr std::string_view kStuckNoticeTask = "stuck-notice";
inline constexpr std::string_view kSignalTask = "signal";
inline constexpr std::string_view kTransportTree = "transport";
inline constexpr std::string_view kReceiveTask = "receive";
inline constexpr std::string_view kReceiveEndTask = "receive-end";
// Every stop of the end, and every end of a failed build, gets this long.
inline constexpr std::chrono::seconds kEndGrace{3};

struct Watchers {
  TaskHandle stuck_notice;
  TaskHandle signal;
};

struct Transport {
  vey_transport::client::ClientTransport transport;
  TaskHandle receive_end;
};

// Binds the run's transport under the node (which spawns "receive"). The real one binds with the
// production server key; tests bind with the test key, or refuse.
using Bind = std::function<std::expected<std::pair<vey_transport::client::ClientTransport, TaskHandle>,
                                         vey_transport::client::ClientBindError>(
    const vey_common::isolation::tree::SpawnTreeNode& node)>;
[[nodiscard]] Bind production_bind();

// A build that failed: what start-up hands to the run's end.
struct PartsFailed {
  std::optional<vey_common::isolation::record::Stuck> stuck;  // found while ending the supervision
  Instant deadline;                                            // the failure's moment plus 3 s
  decide::ErrorExit error;                                     // the error-exit notice and the error

  // Ends the supervision with the deadline now plus 3 s and keeps what it found stuck.
  [[nodiscard]] static PartsFailed ended(vey_common::run::Supervision supervision, decide::ErrorExit error);
};

struct Parts {
  vey_common::run::Supervision supervision;
  vey_common::isolation::tree::SpawnTree<Watchers> watchers;
  vey_common::isolation::tree::SpawnTree<Transport> transport;
  std::shared_ptr<StopClock> stop_clock;  // armed by "signal"

  // In order: the supervision; "watchers" ("stuck-notice", the signals, "signal"); "transport"
  // (`bind`, "receive-end"; on failure "watchers" is finished first); the transport's clone in
  // `logoff::TRANSPORT`.
  [[nodiscard]] static std::expected<Parts, PartsFailed> build(const Proxy& proxy, const Bind& bind = production_bind());
};

}  // namespace vey_client::supervisor
