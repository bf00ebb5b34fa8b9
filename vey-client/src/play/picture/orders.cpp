/*
 * Keeps one status per order in a vector that only grows, so a slot stays a valid index, and a map
 * from order number to slot for the orders not yet settled. A successful send ends in `accepted`,
 * which adds to both; an answer takes the number out of the map and writes the outcome through the
 * slot. When the link ends, the entries stay in the map, because the next welcome settles them by
 * comparing their numbers with the last one the server took.
 */
#include "vey-client/src/play/picture/orders.hpp"

#include "protocol/src/json.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"

namespace vey_client::play::picture::orders {

VEY_LOG_TARGET("vey_client::play::picture::orders");

namespace {

// The number after `last_taken`; none when it was the last one.
std::optional<OrderNumber> after(OrderNumber last_taken) {
  // The type is unsigned, so adding one to its largest value would wrap to 0 and start the numbers
  // over. A last-taken 7 gives 8.
  if (last_taken == ~OrderNumber{0}) return std::nullopt;
  return last_taken + 1;
}

}  // namespace

NotSent not_sent(vey_transport::client::NotSent why) noexcept {
  switch (why) {
    case vey_transport::client::NotSent::Full:
      return NotSent::Full;
    case vey_transport::client::NotSent::Closed:
      return NotSent::Closed;
    case vey_transport::client::NotSent::TooLarge:
      return NotSent::TooLarge;
  }
  // Reached only by a value that no case names. Without a `default` label the compiler can warn
  // when an enumerator is added.
  return NotSent::Closed;
}

std::uint64_t welcome_stream(const vey_protocol::Welcome& welcome) noexcept { return welcome.player.value(); }

OrderList::OrderList(std::uint64_t stream, OrderNumber last_taken) : stream_(stream), next_(after(last_taken)) {}

bool OrderList::is_lock_or_weapon(const Order& order) noexcept {
  return std::holds_alternative<vey_protocol::command::Laser>(order.command) ||
         std::holds_alternative<vey_protocol::command::Missiles>(order.command) ||
         std::holds_alternative<vey_protocol::command::Lock>(order.command) ||
         std::holds_alternative<vey_protocol::command::Unlock>(order.command);
}

void OrderList::log_going(OrderNumber number, const Order& order) {
  VEY_INFO("a lock or weapon order goes", "number"_f = number, "order"_f = vey_common::error::json(order));
}

Slot OrderList::accepted(OrderNumber number) {
  // The size before the push is the new entry's index; `send` has already checked that it fits in
  // 32 bits.
  const auto slot = static_cast<Slot>(statuses_.size());
  statuses_.emplace_back(order_status::Pending{});
  in_flight_.insert_or_assign(number, slot);
  next_ = after(number);
  return slot;
}

void OrderList::answered(const OrderAnswer& answer, Tick tick) {
  const auto found = in_flight_.find(answer.number);
  // A repeated answer also ends here, since the first one erased the number, so the first outcome
  // stands.
  if (found == in_flight_.end()) return;
  const Slot slot = found->second;
  in_flight_.erase(found);
  if (const auto* reason = std::get_if<RejectReason>(&answer.outcome)) {
    VEY_INFO("the core refused an order", "number"_f = answer.number, "ship"_f = answer.ship.value(),
             "reason"_f = vey_common::error::json(*reason));
    statuses_[slot] = order_status::Refused{*reason, tick};
  } else {
    statuses_[slot] = order_status::Applied{tick};
  }
}

void OrderList::session_ended() {
  for (const auto& [number, slot] : in_flight_) {
    if (std::holds_alternative<order_status::Pending>(statuses_[slot])) statuses_[slot] = order_status::LinkLost{};
  }
}

void OrderList::welcomed(std::uint64_t stream, OrderNumber last_taken) {
  // Numbers compare only within one stream. With the same stream and a last-taken 5, orders 4 and
  // 5 become Taken and 6 becomes NotTaken.
  const bool same_stream = stream == stream_;
  for (const auto& [number, slot] : in_flight_) {
    if (!same_stream) {
      statuses_[slot] = order_status::Unknown{};
    } else if (number <= last_taken) {
      statuses_[slot] = order_status::Taken{};
    } else {
      statuses_[slot] = order_status::NotTaken{};
    }
  }
  // The map is emptied before the numbering restarts, because a number can go out again: after a
  // last-taken 5, an old order 6 is settled and the next order is 6 too.
  in_flight_.clear();
  stream_ = stream;
  next_ = after(last_taken);
}

}  // namespace vey_client::play::picture::orders
