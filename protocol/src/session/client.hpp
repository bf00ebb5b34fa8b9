#pragma once
// The plaintext of a client datagram, in wire order:
//
//   report         Option<ArrivalReport>   what the client has received (absent until a server
//                                          datagram arrived)
//   records        varint count, then each reliable record's sequence (varint) and ClientRecord
//   camera         Option<Camera>
//   requested_bps  Option<u32 varint>
//   padding        zero bits to the end of the last byte
//
// Encoding borrows the records (the transport owns its queue) and writes into the caller's vector,
// so a datagram costs no allocation once that vector has grown to a datagram's size.
//
//   std::vector<std::uint8_t> plaintext;            // reused for every datagram
//   plaintext.clear();
//   encode(plaintext, ClientDatagram{report, queue_slice, view.camera, view.requested_bps});
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "protocol/src/codec/bit_writer.hpp"
#include "protocol/src/lobby.hpp"
#include "protocol/src/orders.hpp"
#include "protocol/src/space.hpp"

namespace vey_protocol::session {

// One reliable record from the client. Wire: a 2-bit kind, then its payload.
namespace client_record {
struct Order {  // 0: the order's number, its ship (varint), its command
  OrderNumber number;
  vey_protocol::Order order;
};
struct Lobby {  // 1
  LobbyAction action;
};
struct Bytes {  // 2: a varint length, then the bytes (the join's opening record)
  std::vector<std::uint8_t> bytes;
};
}  // namespace client_record
using ClientRecord = std::variant<client_record::Order, client_record::Lobby, client_record::Bytes>;

void encode(codec::BitWriter& writer, const ClientRecord& record);

// A client record with the sequence number that the transport gave it.
struct ReliableMessage {
  std::uint64_t sequence;
  ClientRecord record;
};

// The client's acknowledgement of what it received.
struct ArrivalReport {
  std::uint64_t newest;    // the newest server datagram counter received
  std::uint64_t earlier;   // bit i: counter newest - 1 - i was received (64 raw bits)
  std::uint64_t bytes;     // bytes received on the link, saturating
  std::uint32_t delay_us;  // since the newest counter's datagram arrived, saturating

  void encode(codec::BitWriter& writer) const;
};

// What the client looks at: the position's three signed varints, the direction, the scale.
struct Camera {
  WirePosition position;
  Direction direction;
  NonZeroU16 scale;

  void encode(codec::BitWriter& writer) const;
  friend bool operator==(const Camera&, const Camera&) = default;
};

// The latest view that the play session publishes to the link.
struct ClientView {
  std::optional<std::uint32_t> requested_bps;
  std::optional<Camera> camera;
  friend bool operator==(const ClientView&, const ClientView&) = default;
};

struct ClientDatagram {
  std::optional<ArrivalReport> report;
  std::span<const ReliableMessage> records;
  std::optional<Camera> camera;
  std::optional<std::uint32_t> requested_bps;
};

// Appends the datagram's plaintext to `out`.
void encode(std::vector<std::uint8_t>& out, const ClientDatagram& datagram);

}  // namespace vey_protocol::session
