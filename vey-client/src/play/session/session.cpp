/*
 * Turns a link's events into session events on a thread of their own. `Session::start` creates the
 * outgoing channel and moves its sender, with the link's receiver, into the thread, where
 * `decode_link` receives, decodes and sends in a loop. A failed decode travels through the same
 * channel as the batches, so it is read after those sent before it. One loss ends the loop; an
 * overflow can't be told through the full channel, so it becomes the thread's return value
 * instead.
 */
#include "vey-common/src/error/try.hpp"
#include "vey-client/src/play/session/session.hpp"

#include "protocol/src/session/groups.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/panic_hook/reports.hpp"

VEY_LOG_TARGET("vey_client::play::session");

namespace vey_client::play::session {

namespace {

// Set below the usual record size so that the reservation errs upwards: 1200 bytes reserve 75
// places for about 60 records.
constexpr std::size_t kWireBytesPerRecord = 16;

using vey_transport::client::LinkEvent;
namespace link_event = vey_transport::client::link_event;

session::lost::Undecodable undecodable(std::span<const std::uint8_t> payload, vey_protocol::codec::DecodeError error) {
  return session::lost::Undecodable{session::head_of(payload), error};
}

// A close that the transport did not announce, while the session was still wanted.
session::Lost closed_without_end() {
  return session::lost::LinkEnded{vey_transport::client::link_ended::Socket{vey_common::error::IoFailure{
      vey_common::error::IoKind::ConnectionAborted, std::nullopt, std::string(kClosedWithoutEnd)}}};
}

SessionEvent decoded(link_event::Payload& payload) {
  const auto started = Clock::now();
  Records records;
  // Records take about 20 bytes on the wire: one allocation holds a full datagram's records in the
  // common case, where growing by doubling would allocate and move them six times.
  records.reserve(payload.bytes.size() / kWireBytesPerRecord);
  auto read = decode_groups(payload.bytes, payload.groups_at, records);
  if (!read) return session_event::Lost{std::move(read).error()};
  // Taken before the buffer is released, so the figure covers the reservation and decoding alone.
  const auto decode_time = Clock::now() - started;
  // The payload's buffer goes back to the link's pool now rather than with the event.
  payload.bytes = {};
  return session_event::Batch{RecordBatch{std::move(records), payload.arrival, decode_time, payload.round_trip,
                                          payload.counter}};
}

}  // namespace

std::expected<void, session::lost::Undecodable> decode_payload(std::span<const std::uint8_t> payload,
                                                              Records& records) {
  records.clear();
  // The split reads the head and is used only for the offset at which the groups begin.
  auto split = VEY_TRY(vey_protocol::session::groups(payload), [&](vey_protocol::codec::DecodeError error) {
    return undecodable(payload, error);
  });
  return decode_groups(payload, split.second.offset(), records);
}

std::expected<void, session::lost::Undecodable> decode_groups(std::span<const std::uint8_t> payload,
                                                             std::size_t groups_at, Records& records) {
  records.clear();
  // A payload with a bad part hands on no record of it.
  const auto fail = [&](auto error) {
    records.clear();
    // Keeps the start of the whole payload, even when a later group is what failed.
    return undecodable(payload, error);
  };
  vey_protocol::session::Groups rest(payload, groups_at);
  // No value means the groups are used up; a malformed group comes as a value holding an error, so
  // it can't pass for the end.
  while (auto next = rest.next()) {
    auto group = VEY_TRY(std::move(*next), fail);
    vey_protocol::codec::BitReader reader = group.reader();
    while (!reader.is_empty()) {
      auto record = VEY_TRY(vey_protocol::codec::decode(reader), fail);
      records.emplace_back(group.tick, std::move(record));
    }
  }
  return {};
}

SessionEnd decode_link(const vey_common::isolation::tree::SpawnTreeNode& node,
                       vey_common::runtime::Receiver<LinkEvent>& events,
                       vey_common::runtime::Sender<SessionEvent>& sender) {
  if (node.is_stopped()) return SessionEnd::Finished;
  for (;;) {
    auto next = events.recv_for(kReceiveSlice);
    SessionEvent event;
    if (!next) {
      // A quiet link is no loss: the timeout only gives a chance to notice a stop.
      if (next.error() == vey_common::runtime::RecvFailure::TimedOut) {
        if (node.is_stopped()) return SessionEnd::Finished;
        continue;
      }
      // After a stop a closed channel is an expected end, so no loss is sent.
      if (node.is_stopped()) return SessionEnd::Finished;
      event = session_event::Lost{closed_without_end()};
    } else if (auto* finished = std::get_if<link_event::Finished>(&*next)) {
      event = session_event::Lost{session::lost::LinkEnded{std::move(finished->ended)}};
    } else {
      event = decoded(std::get<link_event::Payload>(*next));
    }
    const bool loss = std::holds_alternative<session_event::Lost>(event);
    auto sent = sender.try_send(std::move(event));
    if (!sent) {
      // Nobody is left to read, so this is a normal end and not a backlog.
      if (sent.error().reason == vey_common::runtime::SendRefusal::Closed) return SessionEnd::Finished;
      VEY_ERROR(kBacklogMessage, "error"_f = vey_common::error::json(SessionError::Backlog));
      vey_common::panic_hook::report_survived(SessionError::Backlog);
      return SessionEnd::Backlogged;
    }
    // The stop is checked here too, because a busy link may never let the receive time out.
    if (loss || node.is_stopped()) return SessionEnd::Finished;
  }
}

std::expected<Session, vey_common::isolation::SpawnError> Session::start(
    const vey_common::isolation::tree::SpawnTreeNode& node,
    vey_common::runtime::Receiver<vey_transport::client::LinkEvent> events) {
  auto [sender, receiver] = vey_common::runtime::channel<SessionEvent>(kSessionEventCapacity);
  auto handle = VEY_TRY(node.spawn_thread(
      std::string(kSessionThread),
      [events = std::move(events), sender = std::move(sender)](vey_common::isolation::tree::ThreadSpawnTreeNode& own) mutable {
        // `decode_link` borrows both channel ends from the closure, which owns them.
        return decode_link(own, events, sender);
      }));
  return Session{std::move(handle), std::move(receiver)};
}

}  // namespace vey_client::play::session
