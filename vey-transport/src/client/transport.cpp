/*
 * Connects the caller's threads with the receive task. `bind` builds the socket, linked cell,
 * counters and waker that the handles and the task share, then spawns the task. `join` and
 * `goodbye` each queue a command first and wake the task second. A join's result returns over its
 * own channel, while `goodbye` seals and sends its datagram on the calling thread.
 */
#include "vey-transport/src/client/transport.hpp"

#include "vey-transport/src/client/receiving.hpp"
#include "vey-common/src/error/try.hpp"

namespace vey_transport::client {

std::expected<std::pair<ClientTransport, ClientTransport::ReceiveHandle>, ClientBindError> ClientTransport::bind(
    const vey_common::isolation::tree::SpawnTreeNode& node, TransportConfig config, std::shared_ptr<Timing> timing) {
  // Any local IPv4 address, on a port the system chooses.
  const Endpoint address(asio::ip::address_v4::any(), 0);
  const std::shared_ptr<socket::Socket> socket = VEY_TRY(socket::Socket::bind(address), [&](std::error_code error) {
    return bind_error::Socket{address, vey_common::error::IoFailure::of(error)};
  });
  auto linked = std::make_shared<LinkedCell>();
  auto counters = std::make_shared<Counters>();
  auto waker = std::make_shared<Waker>(*vey_common::runtime::RuntimeHandle::current(),
                                       timing ? std::move(timing) : steady_timing());
  auto [commands, inbox] = vey_common::runtime::channel<Command>(kCommandCapacity);
  auto receiving = std::make_shared<Receiving>(config, socket, linked, counters, waker, std::move(inbox));
  // The command sender moves into `Shared` and no copy stays here, so the queue can close when the
  // last handle goes.
  auto shared = std::make_shared<Shared>(socket, std::move(linked), std::move(commands), std::move(counters), waker);
  // The lambda keeps its own reference because `run` is a member coroutine and uses the object
  // after `bind` has returned.
  auto handle = VEY_TRY(node.spawn_task("receive", [receiving](vey_common::isolation::tree::SpawnTreeNode) {
                          return receiving->run();
                        }),
                        [](vey_common::isolation::SpawnError&& error) { return bind_error::Spawn{std::move(error)}; });
  return std::pair{ClientTransport(std::move(shared)), std::move(handle)};
}

asio::awaitable<JoinResult> ClientTransport::join(Endpoint spoke, std::vector<std::uint8_t> opening) const {
  const Timing& timing = shared_->waker->timing();
  const Clock::time_point started = timing.now();
  const std::uint64_t length = opening.size();
  // An opening that could never be carried would hold the link's queue for good.
  if (!fits_alone(vey_protocol::session::client_record::Bytes{opening})) {
    co_return std::unexpected(join_error::OpeningTooLarge{length});
  }
  auto [answer, answers] = vey_common::runtime::channel<JoinResult>(1);
  auto queued = shared_->commands->try_send(command::Connect{spoke, std::move(opening), std::move(answer)});
  // A command that cannot be queued is reported as silence at once, without waiting for the join
  // limit.
  if (!queued) co_return std::unexpected(join_error::Silent{spoke, timing.now() - started});
  // Woken only after queuing: an earlier wake could be used up before the command was there to
  // find.
  shared_->waker->wake();
  auto result = co_await answers.recv();
  // No value means the sender was dropped without an answer.
  if (!result) co_return std::unexpected(join_error::Silent{spoke, timing.now() - started});
  co_return std::move(*result);
}

std::expected<Farewell, vey_common::isolation::Poisoned> ClientTransport::goodbye(
    vey_protocol::GoodbyeReason reason) const {
  std::optional<Linked> linked;
  {
    auto guard = shared_->linked->lock();
    if (guard.was_poisoned()) return std::unexpected(vey_common::isolation::Poisoned{std::string(kLinkedPart)});
    // Taking the link out under the lock means that of two simultaneous goodbyes one gets it and
    // the other returns `NoLink`.
    linked = std::exchange(*guard, std::nullopt);
  }
  if (!linked) return Farewell::NoLink;
  Farewell said = Farewell::NotSent;
  std::vector<std::uint8_t> datagram;
  // `try_send` returns an error code, so the negation means success.
  if (noise::seal_goodbye(*linked->keys, linked->index, reason, datagram) && !shared_->socket->try_send(datagram)) {
    said = Farewell::Sent;
  }
  // Queued even after a failed send, since the cell is already empty.
  static_cast<void>(shared_->commands->try_send(command::Unlink{}));
  shared_->waker->wake();
  return said;
}

}  // namespace vey_transport::client
