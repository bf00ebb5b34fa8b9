#pragma once
// A stand-in for the link's sender: a bounded record queue that can be closed, keeping every
// record it was offered and the ones it queued.
#include <cstddef>
#include <expected>
#include <vector>

#include "protocol/src/session/client.hpp"
#include "vey-transport/src/client/link.hpp"

namespace vey_client::testing {

class FakeLink {
 public:
  explicit FakeLink(std::size_t capacity = vey_transport::client::kRecordCapacity) : capacity_(capacity) {}

  [[nodiscard]] std::expected<void, vey_transport::client::NotSent> send(vey_protocol::session::ClientRecord record) {
    offered.push_back(record);
    if (refusal) return std::unexpected(*refusal);
    if (closed) return std::unexpected(vey_transport::client::NotSent::Closed);
    if (queued.size() >= capacity_) return std::unexpected(vey_transport::client::NotSent::Full);
    queued.push_back(std::move(record));
    return {};
  }

  // The order numbers of the queued records, in order.
  [[nodiscard]] std::vector<vey_protocol::OrderNumber> queued_numbers() const {
    std::vector<vey_protocol::OrderNumber> numbers;
    for (const auto& record : queued) {
      if (const auto* order = std::get_if<vey_protocol::session::client_record::Order>(&record)) {
        numbers.push_back(order->number);
      }
    }
    return numbers;
  }

  bool closed = false;
  std::optional<vey_transport::client::NotSent> refusal;  // refuse every record this way
  std::vector<vey_protocol::session::ClientRecord> offered;
  std::vector<vey_protocol::session::ClientRecord> queued;

 private:
  std::size_t capacity_;
};

}  // namespace vey_client::testing
