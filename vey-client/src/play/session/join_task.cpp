/*
 * Runs one attempt to join a spoke as a spawned task and reports its outcome over a channel.
 * `JoinTask::start` creates the channel and spawns `join_body`, which waits out the delay,
 * resolves the spoke to an IPv4 endpoint and asks the transport to join. A failure to resolve or
 * join becomes the answer itself, so the receiver handles it like an admission. Waiting and name
 * lookup go through `JoinWorld`, which lets a caller substitute them.
 */
#include "vey-client/src/play/session/join_task.hpp"

#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <charconv>
#include <system_error>
#include <utility>

#include "vey-common/src/error/try.hpp"

namespace vey_client::play::session {

namespace {

using vey_common::error::IoFailure;
using vey_transport::client::ClientTransport;
using vey_transport::client::Endpoint;

class SystemWorld final : public JoinWorld {
 public:
  asio::awaitable<void> wait(std::chrono::nanoseconds delay) override {
    co_await vey_common::runtime::sleep_for(delay);
  }

  // Host and service are taken by value, so the coroutine's frame owns them while the lookup is
  // suspended.
  asio::awaitable<std::expected<std::vector<asio::ip::udp::endpoint>, IoFailure>> lookup(std::string host,
                                                                                         std::string service) override {
    asio::ip::udp::resolver resolver(co_await asio::this_coro::executor);
    std::error_code error;
    // `redirect_error` stores a failed lookup in `error` instead of throwing, so it can return as
    // a value.
    auto results = co_await resolver.async_resolve(host, service, asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return std::unexpected(IoFailure::of(error));
    std::vector<asio::ip::udp::endpoint> found;
    for (const auto& entry : results) found.push_back(entry.endpoint());
    co_return found;
  }
};

// A lookup that gave no IPv4 address: of kind NotFound, like a name that is not known.
IoFailure no_ipv4() { return IoFailure{vey_common::error::IoKind::NotFound, std::nullopt, std::string(kNoIpv4)}; }

// An abort that came while the task did work that cannot be interrupted (a lookup that Asio does
// not cancel) ends the task here at the latest, before it sends anything.
asio::awaitable<void> unless_aborted() {
  asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
  // Throwing unwinds through `answer_once` and `join_body`, so an aborted task sends no answer.
  if (state.cancelled() != asio::cancellation_type::none) throw std::system_error(asio::error::operation_aborted);
}

// Tries the text as a literal address first, which needs no lookup. The reference parameters stay
// valid across suspension because `join_body` owns both objects and awaits this call.
asio::awaitable<std::expected<Endpoint, session::Lost>> resolve(const std::string& spoke, JoinWorld& world) {
  const SpokeText text = split_spoke(spoke);
  if (auto literal = ipv4_literal(text)) co_return *literal;
  auto found = co_await world.lookup(text.host, text.service);
  if (!found) co_return std::unexpected(session::lost::Unresolved{spoke, std::move(found).error()});
  if (auto first = first_ipv4(*found)) co_return *first;
  co_return std::unexpected(session::lost::Unresolved{spoke, no_ipv4()});
}

asio::awaitable<JoinAnswer> admit(const ClientTransport& transport, Endpoint spoke, const std::string& name) {
  // The opening record carries the player's name as its UTF-8 bytes.
  auto joined = co_await transport.join(spoke, std::vector<std::uint8_t>(name.begin(), name.end()));
  if (!joined) co_return std::unexpected(session::lost::JoinFailed{std::move(joined).error()});
  // A refusal arrives inside a successful transport result, so it is checked apart from a failed
  // join.
  if (const auto* refusal = std::get_if<vey_protocol::Refusal>(&joined->admission)) {
    co_return std::unexpected(session::lost::Refused{*refusal});
  }
  // The transport hands over a link exactly with an admission.
  co_return Entered{std::get<vey_protocol::Admitted>(joined->admission), std::move(*joined->link)};
}

// Once, without waiting; a play root that dropped its receiver drops the answer (and its link).
asio::awaitable<void> answer_once(vey_common::runtime::Sender<JoinAnswer>& answer, JoinAnswer outcome) {
  co_await unless_aborted();
  static_cast<void>(answer.try_send(std::move(outcome)));
}

// Parameters are by value so that they live in the coroutine's frame, independent of the closure
// that started it.
asio::awaitable<void> join_body(Join join, ClientTransport transport, vey_common::runtime::Sender<JoinAnswer> answer,
                                std::shared_ptr<JoinWorld> world) {
  co_await world->wait(join.delay);
  auto spoke = co_await resolve(join.login.spoke, *world);
  if (!spoke) {
    co_await answer_once(answer, std::unexpected(std::move(spoke).error()));
    co_return;
  }
  JoinAnswer admitted = co_await admit(transport, *spoke, join.login.name);
  co_await answer_once(answer, std::move(admitted));
}

}  // namespace

std::shared_ptr<JoinWorld> system_world() { return std::make_shared<SystemWorld>(); }

SpokeText split_spoke(std::string_view spoke) {
  // Splits at the last colon: "host:4000" gives "host" and "4000", and "host" alone gives an empty
  // service.
  const std::size_t colon = spoke.rfind(':');
  std::string_view host = colon == std::string_view::npos ? spoke : spoke.substr(0, colon);
  const std::string_view service = colon == std::string_view::npos ? std::string_view{} : spoke.substr(colon + 1);
  // Brackets come off only after the port is split away: "[host]:4000" gives "host" and "4000".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return SpokeText{std::string(host), std::string(service)};
}

std::optional<asio::ip::udp::endpoint> ipv4_literal(const SpokeText& text) {
  std::error_code error;
  const auto address = asio::ip::make_address_v4(text.host, error);
  if (error) return std::nullopt;
  std::uint16_t port = 0;
  const char* end = text.service.data() + text.service.size();
  const auto [at, parsed] = std::from_chars(text.service.data(), end, port);
  // The whole service must be a number that fits 16 bits: "65536" overflows and "40x" stops before
  // its end. Either gives none, which sends `resolve` on to the lookup.
  if (text.service.empty() || parsed != std::errc() || at != end) return std::nullopt;
  return asio::ip::udp::endpoint(address, port);
}

std::optional<asio::ip::udp::endpoint> first_ipv4(const std::vector<asio::ip::udp::endpoint>& found) {
  for (const auto& endpoint : found) {
    // The resolver's order decides between several IPv4 addresses; IPv6 ones are passed over.
    if (endpoint.address().is_v4()) return endpoint;
  }
  return std::nullopt;
}

std::expected<JoinTask, vey_common::isolation::SpawnError> JoinTask::start(
    const vey_common::isolation::tree::SpawnTreeNode& node, const vey_common::runtime::RuntimeHandle& runtime,
    ClientTransport transport, Join join, std::shared_ptr<JoinWorld> world) {
  auto [sender, receiver] = vey_common::runtime::channel<JoinAnswer>(kAnswerCapacity);
  // Named so that it lasts until `start` returns, which keeps the runtime entered during the
  // spawn.
  const auto entered = runtime.enter();
  // The closure is mutable because it moves its captures into the coroutine; it can therefore
  // start a working body only once.
  auto handle = VEY_TRY(node.spawn_task(
      std::string(kJoinTask), [join = std::move(join), transport = std::move(transport), sender = std::move(sender),
                               world = std::move(world)](vey_common::isolation::tree::SpawnTreeNode) mutable {
        return join_body(std::move(join), std::move(transport), std::move(sender), std::move(world));
      }));
  return JoinTask{std::move(handle), std::move(receiver)};
}

}  // namespace vey_client::play::session
