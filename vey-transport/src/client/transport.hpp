#pragma once
// The run's one UDP link to the spoke. All network work happens in the supervised task "receive";
// other threads reach it only through these handles.
//
//   auto [transport, receive] = VEY_TRY(ClientTransport::bind(transport_tree.root()));  // in the runtime
//   auto answer = co_await transport.join(spoke, opening_bytes);                        // a JoinAnswer
//   answer->link->sender.send(record);        // main thread
//   answer->link->events.recv_for(5ms);       // session thread
//   transport.goodbye(GoodbyeReason::Quit);   // any thread; one 30-byte datagram when linked
#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/src/admission.hpp"
#include "vey-common/src/isolation/handle.hpp"
#include "vey-common/src/isolation/poison.hpp"
#include "vey-common/src/isolation/tree.hpp"
#include "vey-common/src/runtime/channel.hpp"
#include "vey-transport/src/client/counters.hpp"
#include "vey-transport/src/client/errors.hpp"
#include "vey-transport/src/client/link.hpp"
#include "vey-transport/src/client/timing.hpp"
#include "vey-transport/src/client/waker.hpp"
#include "vey-transport/src/noise/handshake.hpp"
#include "vey-transport/src/noise/server_key.hpp"
#include "vey-transport/src/socket/socket.hpp"

namespace vey_transport::testing {
struct TransportInside;  // tests' reach into the shared state
}  // namespace vey_transport::testing

namespace vey_transport::client {

inline constexpr std::size_t kCommandCapacity = 64;
inline constexpr std::string_view kLinkedPart = "open link";

// The receive task's timing and the server it may link to; the defaults are the real ones.
struct TransportConfig {
  Clock::duration join_limit = std::chrono::seconds(1);
  Clock::duration silence_limit = std::chrono::seconds(3);
  Clock::duration resend = std::chrono::milliseconds(250);
  Clock::duration keep_alive = std::chrono::milliseconds(50);
  noise::Key server_key = noise::kServerPublicKey;
};

struct JoinAnswer {
  vey_protocol::Admission admission;
  std::optional<Link> link;  // exactly when admitted
};
using JoinResult = std::expected<JoinAnswer, JoinError>;

namespace command {
struct Connect {
  Endpoint spoke;
  std::vector<std::uint8_t> opening;
  vey_common::runtime::Sender<JoinResult> answer;
};
struct Unlink {};
}  // namespace command
using Command = std::variant<command::Connect, command::Unlink>;

// What a goodbye did; only `Sent` put a datagram on the wire, and a caller that tells of a goodbye
// tells of that one alone.
enum class Farewell : std::uint8_t {
  Sent,     // sealed and handed to the socket; the link is dropped
  NoLink,   // no link was open (never linked, or already ended): nothing to say goodbye on
  NotSent,  // the link was open, but its goodbye could not be sealed or the socket refused it; the
            // link is dropped all the same
};

// What the goodbye needs of an open link.
struct Linked {
  std::shared_ptr<const noise::Keys> keys;
  std::uint32_t index;
};
using LinkedCell = vey_common::isolation::PoisonMutex<std::optional<Linked>>;

struct Shared {
  Shared(std::shared_ptr<socket::Socket> socket, std::shared_ptr<LinkedCell> linked,
         vey_common::runtime::Sender<Command> commands, std::shared_ptr<Counters> counters, std::shared_ptr<Waker> waker)
      : socket(std::move(socket)),
        linked(std::move(linked)),
        commands(std::move(commands)),
        counters(std::move(counters)),
        waker(std::move(waker)) {}
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;
  // The last handle gone closes the command queue, which ends the receive task.
  ~Shared() {
    commands.reset();
    waker->wake();
  }

  std::shared_ptr<socket::Socket> socket;
  std::shared_ptr<LinkedCell> linked;
  std::optional<vey_common::runtime::Sender<Command>> commands;
  std::shared_ptr<Counters> counters;
  std::shared_ptr<Waker> waker;
};

class ClientTransport {
 public:
  using ReceiveHandle = vey_common::isolation::Handle<void, vey_common::isolation::TaskError>;

  // Binds the socket and spawns "receive" under `node`; must run with an async runtime current.
  // The task reads the time from `timing` (the steady clock when none).
  [[nodiscard]] static std::expected<std::pair<ClientTransport, ReceiveHandle>, ClientBindError> bind(
      const vey_common::isolation::tree::SpawnTreeNode& node, TransportConfig config = {},
      std::shared_ptr<Timing> timing = nullptr);

  // Inside a task: starts a join and waits for its answer.
  [[nodiscard]] asio::awaitable<JoinResult> join(Endpoint spoke, std::vector<std::uint8_t> opening) const;
  // Any thread: seals and sends the goodbye when a link is open, then drops the link.
  [[nodiscard]] std::expected<Farewell, vey_common::isolation::Poisoned> goodbye(
      vey_protocol::GoodbyeReason reason) const;

  [[nodiscard]] const Counters& counters() const noexcept { return *shared_->counters; }
  [[nodiscard]] Endpoint local_endpoint() const { return shared_->socket->local_endpoint(); }

 private:
  friend struct testing::TransportInside;
  explicit ClientTransport(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

}  // namespace vey_transport::client
