/*
 * Makes the two ends of a link and guards the way records enter it. Two bounded queues and one
 * shared latest-value cell join the ends: events flow out of the receive task, records and the
 * view flow into it. A record is measured against the fullest datagram it may have to share before
 * it is queued, and the task is woken after queueing, so that it finds the record when it looks.
 */
#include "vey-transport/src/client/link.hpp"

#include <limits>

#include "protocol/src/ids.hpp"
#include "protocol/src/space.hpp"
#include "vey-transport/src/reliable/outgoing.hpp"

namespace vey_transport::client {

namespace {

// The view whose encoding is the longest: the farthest position on every axis, the largest scale.
ClientView widest_view() {
  constexpr std::int64_t kFar = vey_protocol::WirePosition::kMaxWireStep;
  return ClientView{std::numeric_limits<std::uint32_t>::max(),
                    vey_protocol::session::Camera{*vey_protocol::WirePosition::from_wire(kFar, kFar, kFar),
                                                  vey_protocol::Direction{-1, -1},
                                                  *vey_protocol::NonZeroU16::make(0xffff)}};
}

}  // namespace

bool fits_alone(const ClientRecord& record) {
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  // Built once, since the widest view does not depend on the record.
  static const ClientView view = widest_view();
  const vey_protocol::session::ArrivalReport report{kMost, kMost, kMost, std::numeric_limits<std::uint32_t>::max()};
  const vey_protocol::session::ReliableMessage message{kMost, record};
  std::vector<std::uint8_t> out;
  vey_protocol::session::encode(
      out, vey_protocol::session::ClientDatagram{report, std::span(&message, 1), view.camera, view.requested_bps});
  // Strictly below the limit: an encoding of exactly `kPlaintextLimit` bytes is refused.
  return out.size() < reliable::kPlaintextLimit;
}

std::expected<void, NotSent> LinkSender::send(ClientRecord record) {
  // A record that could never go out would stay at the front of the queue for good, with every
  // later record behind it.
  if (!fits_alone(record)) return std::unexpected(NotSent::TooLarge);
  auto queued = records_.try_send(std::move(record));
  if (!queued) {
    return std::unexpected(queued.error().reason == vey_common::runtime::SendRefusal::Full ? NotSent::Full
                                                                                            : NotSent::Closed);
  }
  if (waker_) waker_->wake();
  return {};
}

// Does not wake the receive task: the view goes out with whichever datagram is sealed next.
void LinkSender::set_view(ClientView view) {
  view_->set(std::move(view));
}

std::pair<Link, LinkEnd> make_link(std::shared_ptr<Waker> waker) {
  auto [event_sender, event_receiver] = vey_common::runtime::channel<LinkEvent>(kEventCapacity);
  auto [record_sender, record_receiver] = vey_common::runtime::channel<ClientRecord>(kRecordCapacity);
  auto view = std::make_shared<vey_common::runtime::Latest<ClientView>>();
  // Filled before either end exists, so the first datagram already reads a view.
  view->set(ClientView{});
  // `view` is copied here and moved into the other end below, so both ends share one cell.
  Link link{std::move(event_receiver), LinkSender(std::move(record_sender), view, std::move(waker))};
  LinkEnd end{std::move(event_sender), std::move(record_receiver), std::move(view)};
  return {std::move(link), std::move(end)};
}

}  // namespace vey_transport::client
