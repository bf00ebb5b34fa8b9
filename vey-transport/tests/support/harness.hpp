#pragma once
// Test support: a bound client transport in its own "transport" tree, and a join run as a task.
// Failures to set up throw, which a test reports as its failure.
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>

#include "vey-common/src/isolation/record.hpp"
#include "vey-common/src/isolation/tree.hpp"
#include "vey-common/src/runtime/runtime.hpp"
#include "vey-transport/src/client/transport.hpp"
#include "vey-transport/tests/support/bytes.hpp"

namespace vey_transport::testing {

struct Bound {
  client::ClientTransport transport;
  client::ClientTransport::ReceiveHandle receive;
};

// The test server's key and short timers, so the state machine's tests run fast. The limits that end
// a join or a link stay long enough that a sanitizer build on a loaded machine never reaches them by
// accident.
[[nodiscard]] inline client::TransportConfig fast_config() {
  client::TransportConfig config;
  config.join_limit = std::chrono::milliseconds(1500);
  config.silence_limit = std::chrono::milliseconds(1500);
  config.resend = std::chrono::milliseconds(40);
  config.keep_alive = std::chrono::milliseconds(10);
  config.server_key = noise::primitives::from_secret(key_from_hex(kTestServerSecret))->public_key;
  return config;
}

[[nodiscard]] inline client::TransportConfig real_config() {
  client::TransportConfig config;
  config.server_key = noise::primitives::from_secret(key_from_hex(kTestServerSecret))->public_key;
  return config;
}

class Harness {
 public:
  explicit Harness(client::TransportConfig config = fast_config()) {
    auto entered = runtime_.handle().enter();
    auto tree = vey_common::isolation::tree::SpawnTree<Bound>::make(
        record_.recorded(), "transport",
        [&](vey_common::isolation::tree::SpawnTreeNode root) -> std::expected<Bound, client::ClientBindError> {
          auto bound = client::ClientTransport::bind(root, config);
          if (!bound) return std::unexpected(bound.error());
          return Bound{std::move(bound->first), std::move(bound->second)};
        });
    if (!tree) throw std::runtime_error("the transport did not bind");
    tree_.emplace(std::move(*tree));
  }
  ~Harness() {
    if (tree_) std::move(*tree_).finish_dropping(std::chrono::seconds(2));
  }

  client::ClientTransport& transport() { return tree_->value().transport; }

  // Runs a join as a task and waits for its answer.
  client::JoinResult join(asio::ip::udp::endpoint spoke, std::vector<std::uint8_t> opening = {1, 2, 3}) {
    auto started = start_join(spoke, std::move(opening));
    if (started.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      throw std::runtime_error("the join did not end within 10 s");
    }
    return started.get();
  }

  std::future<client::JoinResult> start_join(asio::ip::udp::endpoint spoke, std::vector<std::uint8_t> opening) {
    auto promise = std::make_shared<std::promise<client::JoinResult>>();
    auto future = promise->get_future();
    client::ClientTransport transport = this->transport();
    runtime_.handle().spawn([](client::ClientTransport transport, asio::ip::udp::endpoint spoke,
                               std::vector<std::uint8_t> opening,
                               std::shared_ptr<std::promise<client::JoinResult>> promise) -> asio::awaitable<void> {
      promise->set_value(co_await transport.join(spoke, std::move(opening)));
    }(transport, spoke, std::move(opening), promise));
    return future;
  }

 private:
  vey_common::isolation::record::StuckRecord record_ =
      vey_common::isolation::record::StuckRecord::make([] {}, std::chrono::seconds(1)).value();
  vey_common::runtime::Runtime runtime_ = vey_common::runtime::Runtime::start().value();
  std::optional<vey_common::isolation::tree::SpawnTree<Bound>> tree_;
};

}  // namespace vey_transport::testing
