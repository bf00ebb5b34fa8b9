#pragma once
// The client's records not yet acknowledged, and the log of datagrams sent in the last 3 s.
//
// Every datagram carries the oldest pending records that fit (at most 16). When the server names a
// datagram as the newest it received, every record up to the highest that datagram carried is
// acknowledged: each datagram starts from the front of the queue, so it held all of them.
//
//   outgoing.push(ReliableMessage{sequence, record});
//   auto highest = outgoing.datagram(report, view, plaintext);   // writes one ClientDatagram
//   outgoing.sent(counter, now, highest);
//   …
//   if (auto sent_at = outgoing.acknowledged(ack.counter)) round_trip = arrival - *sent_at - delay;
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "protocol/src/session/client.hpp"
#include "vey-common/src/runtime/ring.hpp"

namespace vey_transport::reliable {

using Clock = std::chrono::steady_clock;
using vey_protocol::session::ReliableMessage;

inline constexpr std::size_t kMaxRecordsPerDatagram = 16;
// A datagram's plaintext must stay below this many bytes.
inline constexpr std::size_t kPlaintextLimit = 1172;
inline constexpr std::chrono::seconds kSentLogSpan{3};

struct SentDatagram {
  std::uint64_t counter;
  Clock::time_point time;
  std::optional<std::uint64_t> highest;  // the highest sequence number carried
};

class Outgoing {
 public:
  void push(ReliableMessage message) { pending_.push_back(std::move(message)); }

  // Appends one ClientDatagram with the report, the oldest pending records that fit and the view;
  // returns the highest sequence number carried.
  std::optional<std::uint64_t> datagram(const std::optional<vey_protocol::session::ArrivalReport>& report,
                                        const vey_protocol::session::ClientView& view, std::vector<std::uint8_t>& out);
  void sent(std::uint64_t counter, Clock::time_point time, std::optional<std::uint64_t> highest);
  // The send time of the acknowledged datagram while it is logged; removes the records it carried.
  std::optional<Clock::time_point> acknowledged(std::uint64_t counter);

  [[nodiscard]] const std::deque<ReliableMessage>& pending() const noexcept { return pending_; }

 private:
  void write(std::size_t count, const std::optional<vey_protocol::session::ArrivalReport>& report,
             const vey_protocol::session::ClientView& view, std::vector<std::uint8_t>& out);

  std::deque<ReliableMessage> pending_;
  vey_common::runtime::Ring<SentDatagram> sent_;  // stops growing at 3 s of datagrams
  std::vector<ReliableMessage> carried_;  // reused: the records of the datagram being written
};

}  // namespace vey_transport::reliable
