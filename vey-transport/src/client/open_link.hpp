#pragma once
// One encrypted link after its handshake, owned by the receive task until the link ends.
//
// Sending: every datagram carries the arrival report (once anything arrived), the oldest pending
// records that fit and the latest camera view. Receiving: the session index, then the replay window
// (1024 counters), then decryption into a buffer of the link's payload pool; the goodbye's kept
// counter bypasses the window and never moves it.
//
//   OpenLink link(keys, own_index, server_index, std::move(link_end), now);
//   link.queue(opening_record);                       // record number 1
//   VEY_TRY(link.send(socket, now));
//   auto received = link.receive(t.receiver, t.counter, t.ciphertext, arrival, counters);
//   if (auto* p = std::get_if<received::Payload>(&received)) link.record_arrival(p->counter, size, arrival);
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <variant>
#include <vector>

#include "vey-transport/src/client/counters.hpp"
#include "vey-transport/src/client/link.hpp"
#include "vey-transport/src/noise/send_cipher.hpp"
#include "vey-transport/src/reliable/outgoing.hpp"
#include "vey-transport/src/socket/socket.hpp"

namespace vey_transport::client {

inline constexpr std::uint64_t kReplayWindow = 1024;
inline constexpr std::size_t kReplayWords = 16;
inline constexpr std::uint32_t kReportEvery = 16;  // unreported arrivals that call for a datagram at once

namespace send_failed {
struct Io {
  std::error_code error;
};
struct Seal {
  noise::SealError error;
};
}  // namespace send_failed
using SendFailed = std::variant<send_failed::Io, send_failed::Seal>;

namespace received {
struct Dropped {};
struct Goodbye {
  vey_protocol::GoodbyeReason reason;
};
struct Payload {
  PayloadBytes bytes;  // from the link's pool
  std::optional<Clock::duration> round_trip;
  std::uint64_t counter;
  Clock::time_point arrival;
  bool ack_requested;
  vey_protocol::session::PayloadHead head;  // read here for the acknowledgement
  std::size_t groups_at;                    // the byte where the record groups begin, after the head
};
}  // namespace received
using Received = std::variant<received::Dropped, received::Goodbye, received::Payload>;

class OpenLink {
 public:
  OpenLink(std::shared_ptr<const noise::Keys> keys, std::uint32_t own_index, std::uint32_t server_index, LinkEnd end,
           Clock::time_point now);

  // Gives the record the next sequence number and appends it to the pending records.
  void queue(ClientRecord record);
  [[nodiscard]] std::expected<void, SendFailed> send(socket::Socket& socket, Clock::time_point now);
  // Seals the next datagram into `out` (what `send` puts on the socket), with its bookkeeping.
  [[nodiscard]] std::expected<void, noise::SealError> seal_next(std::vector<std::uint8_t>& out, Clock::time_point now);
  [[nodiscard]] Received receive(std::uint32_t receiver, std::uint64_t counter, std::span<const std::uint8_t> ciphertext,
                                 Clock::time_point arrival, Counters& counters);
  void record_arrival(std::uint64_t counter, std::uint64_t size, Clock::time_point arrival);

  [[nodiscard]] Clock::time_point last_send() const noexcept { return last_send_; }
  [[nodiscard]] Clock::time_point last_receipt() const noexcept { return last_receipt_; }
  [[nodiscard]] std::uint32_t unreported() const noexcept { return unreported_; }
  [[nodiscard]] LinkEnd& end() noexcept { return end_; }
  [[nodiscard]] const reliable::Outgoing& outgoing() const noexcept { return outgoing_; }
  [[nodiscard]] std::optional<vey_protocol::session::ArrivalReport> report(Clock::time_point now) const;

 private:
  reliable::Outgoing outgoing_;
  std::uint64_t next_sequence_ = 1;
  Clock::time_point last_send_;
  std::optional<std::pair<std::uint64_t, Clock::time_point>> newest_;
  std::uint64_t arrival_map_ = 0;
  std::uint64_t bytes_received_ = 0;
  std::uint32_t unreported_ = 0;
  Clock::time_point last_receipt_;
  noise::primitives::OpeningCipher opening_;
  noise::SendCipher cipher_;
  LinkEnd end_;
  std::array<std::uint64_t, kReplayWords> window_{};
  std::uint64_t replay_newest_ = 0;
  std::uint32_t own_index_;
  std::vector<std::uint8_t> plaintext_;  // reused for every datagram sent
  std::vector<std::uint8_t> datagram_;   // reused for every datagram sent
  std::shared_ptr<PayloadPool> pool_;    // for the payloads received
};

}  // namespace vey_transport::client
