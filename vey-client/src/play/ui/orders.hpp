#pragma once
// The interface through which the in-match UI sends an order and reads what became of it.
//
//   auto slot = orders.send(order);              // the order's slot, or NotSent
//   const OrderStatus& now = orders.status(*slot);
#include <expected>

#include "vey-client/src/play/picture/orders.hpp"

namespace vey_client::play::ui {

using picture::orders::NotSent;
using picture::orders::OrderStatus;
using picture::orders::Slot;

class Orders {
 public:
  virtual ~Orders() = default;
  [[nodiscard]] virtual std::expected<Slot, NotSent> send(vey_protocol::Order order) = 0;
  // The status of a slot that `send` returned.
  [[nodiscard]] virtual const OrderStatus& status(Slot slot) const = 0;
};

}  // namespace vey_client::play::ui
