/*
 * Packs what a client sends to the server into one bit-level plaintext. The datagram's encoder
 * drives a single BitWriter through the report, the reliable records, the camera and the requested
 * rate, and each part appends its fields at the current bit. Nothing labels those fields, so the
 * order of the writes is itself the format.
 */
#include "protocol/src/session/client.hpp"

#include "protocol/src/codec/forms.hpp"
#include "vey-common/src/overloaded.hpp"

namespace vey_protocol::session {

namespace {
constexpr unsigned kClientRecordBits = 2;
}  // namespace

void encode(codec::BitWriter& writer, const ClientRecord& record) {
  // The variant's index is the wire kind, so reordering ClientRecord's alternatives changes the
  // format; two bits leave room for four kinds at most.
  writer.bits(record.index(), kClientRecordBits);
  std::visit(vey_common::Overloaded{
                 [&](const client_record::Order& o) {
                   writer.varint(o.number);
                   o.order.ship.encode(writer);
                   vey_protocol::encode(writer, o.order.command);
                 },
                 [&](const client_record::Lobby& l) { vey_protocol::encode(writer, l.action); },
                 [&](const client_record::Bytes& b) {
                   writer.varint(b.bytes.size());
                   for (std::uint8_t byte : b.bytes) writer.bits(byte, 8);
                 },
             },
             record);
}

void ArrivalReport::encode(codec::BitWriter& writer) const {
  writer.varint(newest);
  // With newest 10, a mask of 0b101 reports counters 9 and 7 as received, but not 8.
  writer.bits(earlier, 64);
  writer.varint(bytes);
  writer.varint(delay_us);
}

void Camera::encode(codec::BitWriter& writer) const {
  position.encode(writer);
  direction.encode(writer);
  scale.encode(writer);
}

void encode(std::vector<std::uint8_t>& out, const ClientDatagram& datagram) {
  codec::BitWriter writer(out);
  codec::option(writer, datagram.report, [](codec::BitWriter& w, const ArrivalReport& r) { r.encode(w); });
  // The count leads because nothing marks the end of the records; an empty span still writes 0.
  writer.varint(datagram.records.size());
  for (const ReliableMessage& message : datagram.records) {
    writer.varint(message.sequence);
    encode(writer, message.record);
  }
  codec::option(writer, datagram.camera, [](codec::BitWriter& w, const Camera& c) { c.encode(w); });
  codec::option(writer, datagram.requested_bps, [](codec::BitWriter& w, std::uint32_t bps) { w.varint(bps); });
  writer.finish();
}

}  // namespace vey_protocol::session
