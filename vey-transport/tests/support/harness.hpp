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
#include "vey-transport/tests/support/manual_timing.hpp"

namespace vey_transport::testing {

struct Bound {
  client::ClientTransport transport;
  client::ClientTransport::ReceiveHandle receive;
};

// The real timings, with the test server's key.
[[nodiscard]] inline client::TransportConfig real_config() {
  client::TransportConfig config;
  config.server_key = noise::primitives::from_secret(key_from_hex(kTestServerSecret))->public_key;
  return config;
}

class Harness {
 public:
  // The receive task runs on `timing`: a manual clock unless a test asks for the steady clock.
  explicit Harness(client::TransportConfig config = real_config(),
                   std::shared_ptr<client::Timing> timing = std::make_shared<ManualTiming>())
      : timing_(std::move(timing)) {
    auto entered = runtime_.handle().enter();
    auto tree = vey_common::isolation::tree::SpawnTree<Bound>::make(
        record_.recorded(), "transport",
        [&](vey_common::isolation::tree::SpawnTreeNode root) -> std::expected<Bound, client::ClientBindError> {
          auto bound = client::ClientTransport::bind(root, config, timing_);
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
  [[nodiscard]] vey_common::runtime::RuntimeHandle runtime() const { return runtime_.handle(); }
  [[nodiscard]] const std::shared_ptr<vey_common::isolation::record::Recorded>& recorded() const {
    return record_.recorded();
  }
  // The manual clock the task runs on (none when it runs on the steady clock).
  ManualTiming* clock() { return dynamic_cast<ManualTiming*>(timing_.get()); }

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
  std::shared_ptr<client::Timing> timing_;
  vey_common::isolation::record::StuckRecord record_ =
      vey_common::isolation::record::StuckRecord::make([] {}, std::chrono::seconds(1)).value();
  vey_common::runtime::Runtime runtime_ = vey_common::runtime::Runtime::start().value();
  std::optional<vey_common::isolation::tree::SpawnTree<Bound>> tree_;
};

// What only tests do to a transport.
struct TransportInside {
  // Poisons the open link's lock, as a panic while it was held would.
  static void poison_link(const client::ClientTransport& transport) {
    try {
      auto guard = transport.shared_->linked->lock();
      throw std::runtime_error("a panic while the open link's lock is held");
    } catch (const std::runtime_error&) {
    }
  }
};

}  // namespace vey_transport::testing
