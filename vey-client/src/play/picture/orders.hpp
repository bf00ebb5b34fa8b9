#pragma once
// The orders this client sent, kept until the server answers them, and a status for every order
// ever sent while the list lives (across rejoins of the same play state). Main thread only.
//
//   OrderList list(welcome_stream(welcome), welcome.last_order);   // the first welcome
//   auto slot = list.send(link, order);          // numbered and queued, or NotSent
//   list.answered(answer, tick);                 // Applied or Refused
//   list.session_ended();                        // pending orders become LinkLost
//   list.welcomed(stream, last_taken);           // a rejoin settles what was in flight
//   const OrderStatus& status = list.status(*slot);
//
// Order numbers run from the welcome's last-taken number plus one. Once the number 2^64 − 1 has
// been handed out there is no number left, and every further send is refused (`NumbersUsedUp`)
// until a welcome names a lower last-taken number: reusing the number would put two orders under
// one entry, leaving the first pending for ever and showing its answer on the second.
#include <concepts>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/src/orders.hpp"
#include "protocol/src/records.hpp"
#include "protocol/src/session/client.hpp"
#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-transport/src/client/not_sent.hpp"

namespace vey_client::play::picture::orders {

using vey_protocol::Order;
using vey_protocol::OrderAnswer;
using vey_protocol::OrderNumber;
using vey_protocol::RejectReason;
using vey_protocol::Tick;

// An order's index in the list's statuses; handed to the UI and never changed.
using Slot = std::uint32_t;

namespace order_status {
struct Pending {  // sent, no answer yet
  friend bool operator==(const Pending&, const Pending&) = default;
};
struct Applied {  // the server applied the order
  Tick tick;      // of the answer record
  friend bool operator==(const Applied&, const Applied&) = default;
};
struct Refused {  // the server refused the order
  RejectReason reason;
  Tick tick;  // of the answer record
  friend bool operator==(const Refused&, const Refused&) = default;
};
struct LinkLost {  // the session ended while the order was pending
  friend bool operator==(const LinkLost&, const LinkLost&) = default;
};
struct Taken {  // a later welcome of the same stream says the server took it
  friend bool operator==(const Taken&, const Taken&) = default;
};
struct NotTaken {  // a later welcome of the same stream says the server never took it
  friend bool operator==(const NotTaken&, const NotTaken&) = default;
};
struct Unknown {  // a later welcome came from another order stream
  friend bool operator==(const Unknown&, const Unknown&) = default;
};
}  // namespace order_status
// The alternative's index is the status's tag.
using OrderStatus = std::variant<order_status::Pending, order_status::Applied, order_status::Refused,
                                 order_status::LinkLost, order_status::Taken, order_status::NotTaken,
                                 order_status::Unknown>;

// Why an order was not sent; the list is unchanged.
enum class NotSent : std::uint8_t {
  Full,           // the link's record queue is full
  Closed,         // there is no link
  TooLarge,       // the record can never fit in a datagram
  NumbersUsedUp,  // the order number 2^64 − 1 was handed out: no number is left
};
[[nodiscard]] NotSent not_sent(vey_transport::client::NotSent why) noexcept;
inline auto describe(NotSent n) {
  return vey_common::error::describing::unit_variant(n == NotSent::Full       ? "Full"
                                                     : n == NotSent::Closed   ? "Closed"
                                                     : n == NotSent::TooLarge ? "TooLarge"
                                                                              : "NumbersUsedUp");
}

// What the list sends through: the link's `send`, which queues without waiting.
template <class L>
concept RecordLink = requires(L& link, vey_protocol::session::ClientRecord record) {
  { link.send(std::move(record)) } -> std::same_as<std::expected<void, vey_transport::client::NotSent>>;
};

// The identity of this client's order stream that a welcome names.
[[nodiscard]] std::uint64_t welcome_stream(const vey_protocol::Welcome& welcome) noexcept;

class OrderList {
 public:
  // On a session's first welcome: its stream identity and the last order number the server took.
  OrderList(std::uint64_t stream, OrderNumber last_taken);

  // Numbers the order and hands it to the link; the slot, or the refusal (the order is dropped
  // and the number is kept for the next order).
  template <RecordLink Link>
  [[nodiscard]] std::expected<Slot, NotSent> send(Link& link, Order order) {
    if (!next_ || statuses_.size() > kLastSlot) return std::unexpected(NotSent::NumbersUsedUp);
    const OrderNumber number = *next_;
    if (is_lock_or_weapon(order)) log_going(number, order);
    VEY_TRY(link.send(vey_protocol::session::client_record::Order{number, std::move(order)}), not_sent);
    return accepted(number);
  }

  // The server's answer to one order, with the tick of the record that carried it. An answer for
  // a number not in flight is ignored.
  void answered(const OrderAnswer& answer, Tick tick);
  // The session's link ended: pending orders become LinkLost and stay in flight.
  void session_ended();
  // A later welcome (a rejoin) settles every order in flight and restarts the numbering.
  void welcomed(std::uint64_t stream, OrderNumber last_taken);

  // The status of a slot that `send` returned.
  [[nodiscard]] const OrderStatus& status(Slot slot) const { return statuses_.at(slot); }
  [[nodiscard]] std::size_t size() const noexcept { return statuses_.size(); }
  // The number the next order gets; none once every number was handed out.
  [[nodiscard]] std::optional<OrderNumber> next() const noexcept { return next_; }
  [[nodiscard]] std::uint64_t stream() const noexcept { return stream_; }
  // The orders waiting for an answer or a welcome, by number.
  [[nodiscard]] const std::map<OrderNumber, Slot>& in_flight() const noexcept { return in_flight_; }

 private:
  static constexpr std::size_t kLastSlot = 0xFFFF'FFFF;

  [[nodiscard]] static bool is_lock_or_weapon(const Order& order) noexcept;
  static void log_going(OrderNumber number, const Order& order);
  Slot accepted(OrderNumber number);

  std::vector<OrderStatus> statuses_;
  std::uint64_t stream_;
  std::optional<OrderNumber> next_;
  std::map<OrderNumber, Slot> in_flight_;
};

}  // namespace vey_client::play::picture::orders
