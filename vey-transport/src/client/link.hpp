#pragma once
// The two ends of one link between the receive task and the rest of the client.
//
//   joiner / session thread                       receive task (LinkEnd, held by the open link)
//   Link.events   <- LinkEvent (4097) ----------- events
//   Link.sender.send(record) -- (4096) ---------> records
//   Link.sender.set_view(view) -- latest cell --> view
//
// The event queue closing without `Finished` means the link was dropped (an unlink or a new join).
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "protocol/src/json.hpp"
#include "protocol/src/admission.hpp"
#include "protocol/src/session/client.hpp"
#include "protocol/src/session/groups.hpp"
#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/error/io_failure.hpp"
#include "vey-common/src/runtime/channel.hpp"
#include "vey-common/src/runtime/latest.hpp"
#include "vey-transport/src/client/not_sent.hpp"
#include "vey-transport/src/client/payload_pool.hpp"
#include "vey-transport/src/client/waker.hpp"
#include "vey-transport/src/noise/send_cipher.hpp"

namespace vey_transport::client {

using Clock = std::chrono::steady_clock;
using vey_protocol::session::ClientRecord;
using vey_protocol::session::ClientView;

inline constexpr std::size_t kEventCapacity = 4097;
inline constexpr std::size_t kBacklogEvents = 4096;
inline constexpr std::size_t kRecordCapacity = 4096;

namespace link_ended {
struct Goodbye {
  vey_protocol::GoodbyeReason reason;
  friend bool operator==(const Goodbye&, const Goodbye&) = default;
};
struct Silent {
  Clock::time_point last_receipt;
  friend bool operator==(const Silent&, const Silent&) = default;
};
struct Socket {
  vey_common::error::IoFailure io;
  friend bool operator==(const Socket&, const Socket&) = default;
};
struct Sealing {
  noise::SealError error;
  friend bool operator==(const Sealing&, const Sealing&) = default;
};
struct Backlog {
  friend bool operator==(const Backlog&, const Backlog&) = default;
};

// The JSON and debug forms. A steady instant has no calendar meaning, so `Silent` shows it as the
// time since the clock's origin.
inline auto describe(const Goodbye& e) { return vey_common::error::describing::newtype_variant("Goodbye", e.reason); }
inline auto describe(const Silent& e) {
  using namespace vey_common::error::describing;
  return variant("Silent", field("last_receipt", e.last_receipt.time_since_epoch()));
}
inline auto describe(const Socket& e) { return vey_common::error::describing::newtype_variant("Socket", e.io); }
inline auto describe(const Sealing& e) { return vey_common::error::describing::newtype_variant("Sealing", e.error); }
inline auto describe(const Backlog&) { return vey_common::error::describing::unit_variant("Backlog"); }
}  // namespace link_ended
using LinkEnded =
    std::variant<link_ended::Goodbye, link_ended::Silent, link_ended::Socket, link_ended::Sealing, link_ended::Backlog>;

namespace link_event {
struct Payload {
  PayloadBytes bytes;  // back to the link's pool when dropped
  std::uint64_t counter;
  Clock::time_point arrival;
  std::optional<Clock::duration> round_trip;
  // The head the transport read for its acknowledgement (a payload whose head does not read is
  // dropped there), and the byte where the record groups begin after it: the session reads the
  // groups from there and never reads the head a second time.
  vey_protocol::session::PayloadHead head;
  std::size_t groups_at;
};
struct Finished {
  LinkEnded ended;
};
}  // namespace link_event
using LinkEvent = std::variant<link_event::Payload, link_event::Finished>;

// The largest record (in encoded bytes) that fits in a datagram beside the largest report, the
// largest view and the largest sequence number.
[[nodiscard]] bool fits_alone(const ClientRecord& record);

class LinkSender {
 public:
  LinkSender(vey_common::runtime::Sender<ClientRecord> records, std::shared_ptr<vey_common::runtime::Latest<ClientView>> view,
             std::shared_ptr<Waker> waker)
      : records_(std::move(records)), view_(std::move(view)), waker_(std::move(waker)) {}

  // Queues the record without waiting; a refused record is dropped.
  [[nodiscard]] std::expected<void, NotSent> send(ClientRecord record);
  // Replaces the latest view.
  void set_view(ClientView view);

 private:
  vey_common::runtime::Sender<ClientRecord> records_;
  std::shared_ptr<vey_common::runtime::Latest<ClientView>> view_;
  std::shared_ptr<Waker> waker_;
};

struct Link {
  vey_common::runtime::Receiver<LinkEvent> events;
  LinkSender sender;
};

// The receive task's end of the same three channels.
struct LinkEnd {
  vey_common::runtime::Sender<LinkEvent> events;
  vey_common::runtime::Receiver<ClientRecord> records;
  std::shared_ptr<vey_common::runtime::Latest<ClientView>> view;
};

// A new link's two ends, with a view holding no camera and no bitrate.
[[nodiscard]] std::pair<Link, LinkEnd> make_link(std::shared_ptr<Waker> waker);

}  // namespace vey_transport::client
