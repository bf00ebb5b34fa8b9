#pragma once
// The UI's `Orders` over the session's order list and its link.
//
//   LinkedOrders<LinkSender> orders(list, link.sender);   // any RecordLink: the transport's sender, a stand-in
//   ui.send(orders, order);
#include "vey-client/src/play/picture/orders.hpp"
#include "vey-client/src/play/ui/orders.hpp"

namespace vey_client::play::picture::orders {

template <RecordLink Link>
class LinkedOrders final : public ui::Orders {
 public:
  LinkedOrders(OrderList& list, Link& link) : list_(list), link_(link) {}

  [[nodiscard]] std::expected<Slot, NotSent> send(Order order) override { return list_.send(link_, std::move(order)); }
  [[nodiscard]] const OrderStatus& status(Slot slot) const override { return list_.status(slot); }

 private:
  OrderList& list_;
  Link& link_;
};

}  // namespace vey_client::play::picture::orders
