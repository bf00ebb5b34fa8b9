#pragma once
// The session thread: one per admitted link, between the transport's receive task and the main
// thread. It takes the link's events in slices of 100 ms, decodes every datagram into one batch of
// (tick, record) pairs and hands the batches over; the link's end, or a datagram that does not
// decode, is handed over as one loss, after which the thread ends. Decoding never runs on the main
// thread, and the main thread never waits for a batch. A datagram's head is not read here: the
// transport read it, and hands on where its groups begin.
//
//   auto session = VEY_TRY(Session::start(node, std::move(link.events)));    // main thread
//   …
//   while (auto event = session.events.try_recv()) { … }                    // each step
//   if (session.events.try_recv().error() == RecvFailure::Closed)            // then its end:
//     if (auto end = session.handle.try_take()) { … }                        // Finished or Backlogged
//
// Rules: the main thread takes the events still waiting before it reads the thread's end (the
// channel reports closed only after the last one). Dropping a `Session` stops the thread's node;
// the thread sees it within one slice. A main thread that stops taking events ends the session
// after 4096 of them: the one that did not fit is dropped, and the end is `Backlogged`.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/src/codec/bit_reader.hpp"
#include "protocol/src/records.hpp"
#include "vey-client/src/play/session/lost.hpp"
#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/isolation/handle.hpp"
#include "vey-common/src/isolation/spawn_error.hpp"
#include "vey-common/src/isolation/tree.hpp"
#include "vey-common/src/runtime/channel.hpp"
#include "vey-transport/src/client/link.hpp"

namespace vey_client::play::session {

using Clock = std::chrono::steady_clock;
using vey_protocol::Tick;

inline constexpr std::string_view kSessionThread = "session";
inline constexpr std::chrono::milliseconds kReceiveSlice{100};
inline constexpr std::size_t kSessionEventCapacity = 4096;
inline constexpr std::string_view kBacklogMessage = "the session's events filled their backlog, so the session ends";
// The transport hands over the link's end before it closes the events; a close without it (a link
// dropped by an unlink or a new join) must still end the session with a loss.
inline constexpr std::string_view kClosedWithoutEnd = "the link's events closed without an end";

using Records = std::vector<std::pair<Tick, vey_protocol::StreamRecord>>;

// The records of one datagram, in datagram order, each with the tick of its record group.
struct RecordBatch {
  Records records;
  Clock::time_point arrival;                 // when the transport received the datagram
  Clock::duration decode_time;               // from the split into groups to the last record
  std::optional<Clock::duration> round_trip;  // measured with this datagram's acknowledgement
  std::uint64_t counter;                     // the datagram's counter
};

namespace session_event {
struct Batch {
  RecordBatch batch;
};
// The loss that ends the session: `LinkEnded` or `Undecodable`.
struct Lost {
  session::Lost lost;
};
}  // namespace session_event
using SessionEvent = std::variant<session_event::Batch, session_event::Lost>;

// What the thread gives back as its end.
enum class SessionEnd : std::uint8_t {
  // Stopped, a loss handed over, or the main thread's receiver gone: nothing more to say.
  Finished,
  // The session-event channel was full: the main thread turns this into the loss `ChannelFull`.
  Backlogged,
};

// The failure that a full channel survives as (reported once per run).
enum class SessionError : std::uint8_t { Backlog };
inline auto describe(SessionError) { return vey_common::error::describing::unit_variant("Backlog"); }
constexpr std::string_view survived_type_name(std::type_identity<SessionError>) {
  return "vey_client::play::session::SessionError";
}

// Every record of a datagram's plaintext, or the loss `Undecodable` at the first head, group or
// record that does not decode (the records decoded before it are dropped). `records` is cleared
// and filled, so that a caller may reuse its storage.
[[nodiscard]] std::expected<void, session::lost::Undecodable> decode_payload(std::span<const std::uint8_t> payload,
                                                                            Records& records);
// The same for a plaintext whose head was read already (the transport reads it for its
// acknowledgement): the groups begin at byte `groups_at`, and only they and their records are read.
[[nodiscard]] std::expected<void, session::lost::Undecodable> decode_groups(std::span<const std::uint8_t> payload,
                                                                           std::size_t groups_at, Records& records);

// The thread's body: takes the link's events until the link ends, a datagram does not decode, the
// node is stopped or the main thread's receiver is gone.
[[nodiscard]] SessionEnd decode_link(const vey_common::isolation::tree::SpawnTreeNode& node,
                                     vey_common::runtime::Receiver<vey_transport::client::LinkEvent>& events,
                                     vey_common::runtime::Sender<SessionEvent>& sender);

struct Session {
  using EndHandle = vey_common::isolation::Handle<SessionEnd, vey_common::isolation::Panicked>;

  // Spawns the thread "session" under `node` with the link's events.
  [[nodiscard]] static std::expected<Session, vey_common::isolation::SpawnError> start(
      const vey_common::isolation::tree::SpawnTreeNode& node,
      vey_common::runtime::Receiver<vey_transport::client::LinkEvent> events);

  EndHandle handle;
  vey_common::runtime::Receiver<SessionEvent> events;
  bool ended = false;  // set by the play root once it took the loss or the thread's end
};

}  // namespace vey_client::play::session
