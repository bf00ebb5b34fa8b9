#pragma once
// The join task: one supervised async task "join" per join attempt, so that the main thread never
// waits for a name lookup or for the spoke. It waits the attempt's delay, turns the spoke's address
// text into its first IPv4 socket address, asks the transport for a link, and answers exactly once
// on a channel of capacity 1: the admission with the open link, or the loss that ended the attempt.
//
//   auto task = VEY_TRY(JoinTask::start(node, runtime, transport, Join{login, delay}));  // main thread
//   …
//   if (auto answer = task.answer.try_recv()) { task.answered = true; … }   // a later step
//
// The task has no time limit of its own: a lookup ends when the resolver answers, and the
// transport gives up on a silent spoke by its own rule. Dropping a `JoinTask` stops its node, which
// aborts the task; an answer it had not yet sent is never sent. Nothing is logged here: the loss
// policy logs and decides.
#include <asio/awaitable.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/ip/udp.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/src/admission.hpp"
#include "vey-client/src/play/session/lost.hpp"
#include "vey-common/src/error/io_failure.hpp"
#include "vey-common/src/isolation/handle.hpp"
#include "vey-common/src/isolation/spawn_error.hpp"
#include "vey-common/src/isolation/tree.hpp"
#include "vey-common/src/runtime/channel.hpp"
#include "vey-common/src/runtime/runtime.hpp"
#include "vey-transport/src/client/link.hpp"
#include "vey-transport/src/client/transport.hpp"

namespace vey_client::play::session {

inline constexpr std::string_view kJoinTask = "join";
inline constexpr std::size_t kAnswerCapacity = 1;
inline constexpr std::string_view kNoIpv4 = "the spoke has no IPv4 address";

// The spoke's address text and the player's name.
struct Login {
  std::string spoke;  // a host name or address and a port, joined by a colon ("[::1]:7777" for IPv6)
  std::string name;
  friend bool operator==(const Login&, const Login&) = default;
};

// One join attempt: zero delay for a join the player asked, the backoff's delay for a rejoin.
struct Join {
  Login login;
  std::chrono::nanoseconds delay{0};
};

// The spoke admitted the player: the admission and the open link.
struct Entered {
  vey_protocol::Admitted admitted;
  vey_transport::client::Link link;
};
using JoinAnswer = std::expected<Entered, session::Lost>;

// What the task waits on and asks outside itself: the runtime's timer and the system's resolver in
// the program; tests put their own clock and lookups here.
class JoinWorld {
 public:
  virtual ~JoinWorld() = default;
  // Waits `delay`; aborting the task ends the wait with the cancellation exception.
  [[nodiscard]] virtual asio::awaitable<void> wait(std::chrono::nanoseconds delay) = 0;
  // The socket addresses of `host` and `service` in the resolver's order, or the lookup's failure.
  // Never holds the runtime's worker.
  [[nodiscard]] virtual asio::awaitable<
      std::expected<std::vector<asio::ip::udp::endpoint>, vey_common::error::IoFailure>>
  lookup(std::string host, std::string service) = 0;
};

// The runtime's timer and Asio's resolver (which looks up on a thread of its own).
[[nodiscard]] std::shared_ptr<JoinWorld> system_world();

// The spoke's address text split at its last colon into the host (without the brackets of an
// IPv6 address) and the service; a text without a colon is all host.
struct SpokeText {
  std::string host;
  std::string service;
};
[[nodiscard]] SpokeText split_spoke(std::string_view spoke);

// The text's socket address when the host is an IPv4 address and the service a port number: such
// a text needs no lookup.
[[nodiscard]] std::optional<asio::ip::udp::endpoint> ipv4_literal(const SpokeText& text);

// The first IPv4 address among `found`, in their order.
[[nodiscard]] std::optional<asio::ip::udp::endpoint> first_ipv4(const std::vector<asio::ip::udp::endpoint>& found);

struct JoinTask {
  using EndHandle = vey_common::isolation::Handle<void, vey_common::isolation::TaskError>;

  // Spawns the task "join" under `node` on `runtime`; the error is the node's refusal.
  [[nodiscard]] static std::expected<JoinTask, vey_common::isolation::SpawnError> start(
      const vey_common::isolation::tree::SpawnTreeNode& node, const vey_common::runtime::RuntimeHandle& runtime,
      vey_transport::client::ClientTransport transport, Join join, std::shared_ptr<JoinWorld> world = system_world());

  EndHandle handle;
  vey_common::runtime::Receiver<JoinAnswer> answer;
  bool answered = false;  // set by the play root once it took the answer or the task's end
};

}  // namespace vey_client::play::session
