/*
 * Builds the runtime, the watcher tasks and the transport, each step resting on the one before.
 * `Parts::build` makes two spawn trees, whose callbacks `build_watchers` and `build_transport`
 * spawn the tasks that report to the event loop through copies of the proxy. A step that fails
 * ends what was built before it and comes back as a `PartsFailed` with the error, the deadline and
 * whatever was found stuck. Only a complete build publishes the transport for an end that bypasses
 * the main thread.
 */
#include "vey-client/src/supervisor/parts.hpp"

#include <asio/awaitable.hpp>

#include <string>

#include "vey-client/src/play/session/spoke_address.hpp"
#include "vey-client/src/supervisor/logoff.hpp"
#include "vey-common/src/error/error.hpp"
#include "vey-common/src/error/try.hpp"

namespace vey_client::supervisor {

namespace {

using vey_common::error::escalate;
using vey_common::error::escalating;
using vey_common::error::VEYError;
using vey_common::isolation::tree::SpawnTree;
using vey_common::isolation::tree::SpawnTreeNode;
using vey_common::run::Supervision;
using vey_common::run::SupervisionError;
namespace supervision_error = vey_common::run::supervision_error;

// Reads the clock at each call, so a caller that needs one moment twice must keep the result, as
// `PartsFailed::ended` does.
Instant end_deadline() { return std::chrono::steady_clock::now() + kEndGrace; }

// "stuck-notice", the termination signals, "signal", in that order.
std::expected<Watchers, SupervisionError> build_watchers(SpawnTreeNode root, Supervision& supervision,
                                                         const Proxy& proxy, const std::shared_ptr<StopClock>& clock) {
  auto stuck_notice = VEY_TRY(root.spawn_task(std::string(kStuckNoticeTask),
                                              [notice = supervision.notice(), proxy](SpawnTreeNode) -> asio::awaitable<void> {
                                                co_await notice->notified();
                                                proxy.send(client_event::StuckNotice{});
                                              }),
                              [](auto&& e) { return supervision_error::Spawn{std::move(e)}; });
  // Set up here and not inside the task, so that a failure is returned by the build; the task then
  // takes ownership and only waits.
  auto termination = VEY_TRY(vey_common::signal::termination(supervision.runtime()),
                             [](auto&& e) { return supervision_error::Signal{std::move(e)}; });
  auto signal = VEY_TRY(root.spawn_task(std::string(kSignalTask),
                                        [termination = std::move(termination),
                                         proxy, clock](SpawnTreeNode) mutable -> asio::awaitable<void> {
                                          const vey_common::signal::Signal arrived = co_await termination.wait();
                                          // Armed before the event is sent: the deadline runs from
                                          // here even while the main thread is too busy to take
                                          // the event. A signal at 5.00 s puts it at 5.25 s.
                                          clock->arm(std::chrono::steady_clock::now(), arrived);
                                          proxy.send(client_event::Signal{arrived});
                                        }),
                        [](auto&& e) { return supervision_error::Spawn{std::move(e)}; });
  return Watchers{std::move(stuck_notice), std::move(signal)};
}

// The transport (its task "receive"), then "receive-end".
std::expected<Transport, VEYError> build_transport(SpawnTreeNode root, const Bind& bind, const Proxy& proxy) {
  auto [transport, receive] = VEY_TRY(bind(root), escalating());
  // The handle of "receive" moves into this task, which leaves `Transport` with the handle of
  // "receive-end" alone.
  auto receive_end = VEY_TRY(root.spawn_task(std::string(kReceiveEndTask),
                                             [receive = std::move(receive),
                                              proxy](SpawnTreeNode) mutable -> asio::awaitable<void> {
                                               ReceiveEnd end = co_await receive.wait();
                                               proxy.send(client_event::TransportEnded{std::move(end)});
                                             }),
                             escalating());
  return Transport{std::move(transport), std::move(receive_end)};
}

}  // namespace

// The server key is fetched when the returned function is called, not when it is made.
Bind production_bind() {
  return [](const SpawnTreeNode& node) {
    return vey_transport::client::ClientTransport::bind(node, {.server_key = play::session::spoke_key()});
  };
}

// Consumes the supervision. The deadline is fixed before the ending starts and is also handed on:
// if ending takes 2 s of the 3, 1 s is left for the run's report.
PartsFailed PartsFailed::ended(Supervision supervision, decide::ErrorExit error) {
  const Instant deadline = end_deadline();
  auto stuck = std::move(supervision).end(deadline);
  return PartsFailed{std::move(stuck), deadline, std::move(error)};
}

std::expected<Parts, PartsFailed> Parts::build(const Proxy& proxy, const Bind& bind) {
  auto supervision = Supervision::build();
  if (!supervision) {
    // There is no supervision to end here, hence nothing stuck and a fresh deadline.
    return std::unexpected(PartsFailed{std::nullopt, end_deadline(),
                                       decide::ErrorExit::unexpected(escalate(std::move(supervision.error())))});
  }
  // Both trees are made with this one record, the supervision's own.
  const auto recorded = supervision->stuck().recorded();
  auto stop_clock = std::make_shared<StopClock>();
  // Optional, because the tree is made inside the block below but has to outlive it.
  std::optional<SpawnTree<Watchers>> watchers;
  {
    // The guard lives to the end of the block, so the tasks are spawned with the runtime entered.
    auto entered = supervision->runtime().enter();
    auto made = SpawnTree<Watchers>::make(recorded, kWatchersTree,
                                          [&](SpawnTreeNode root) { return build_watchers(root, *supervision, proxy, stop_clock); });
    if (!made) {
      return std::unexpected(PartsFailed::ended(std::move(*supervision),
                                                decide::ErrorExit::unexpected(escalate(std::move(made.error())))));
    }
    watchers.emplace(std::move(*made));
  }
  std::optional<SpawnTree<Transport>> transport;
  {
    auto entered = supervision->runtime().enter();
    auto made = SpawnTree<Transport>::make(recorded, kTransportTree,
                                           [&](SpawnTreeNode root) { return build_transport(root, bind, proxy); });
    if (!made) {
      // The watchers run on the supervision's runtime, so they are finished before it ends. This
      // grace is separate from the deadline that `ended` takes afterwards: if the watchers use all
      // 3 s, that deadline falls 6 s after the failure.
      watchers->finish_dropping(kEndGrace);
      return std::unexpected(
          PartsFailed::ended(std::move(*supervision), decide::ErrorExit::unexpected(std::move(made.error()))));
    }
    transport.emplace(std::move(*made));
  }
  // Reached only when both trees stand, so a failed build leaves the cell as it was. The cell
  // keeps its first value: a second build in the same process does not replace it.
  logoff::TRANSPORT.set(transport->value().transport);
  // Members are destroyed in reverse order, so both trees go before the supervision whose runtime
  // they use.
  return Parts{std::move(*supervision), std::move(*watchers), std::move(*transport), std::move(stop_clock)};
}

}  // namespace vey_client::supervisor
