#pragma once
// Test support: server payloads (the head, then record groups) written the way the spoke writes them.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "protocol/src/codec/bit_writer.hpp"
#include "protocol/src/records.hpp"
#include "protocol/src/session/groups.hpp"

namespace vey_transport::testing {

struct GroupBytes {
  std::uint64_t tick;
  std::vector<std::uint8_t> records;
};

[[nodiscard]] inline std::vector<std::uint8_t> server_payload(std::optional<vey_protocol::session::NewestAck> ack,
                                                              bool flag, const std::vector<GroupBytes>& groups = {}) {
  std::vector<std::uint8_t> out;
  vey_protocol::codec::BitWriter head(out);
  head.boolean(ack.has_value());
  if (ack) {
    head.varint(ack->counter);
    head.varint(ack->delay_us);
  }
  head.boolean(flag);
  head.finish();
  for (const GroupBytes& group : groups) {
    vey_protocol::codec::BitWriter writer(out);
    writer.varint(group.tick);
    writer.varint(group.records.size());
    writer.finish();
    out.insert(out.end(), group.records.begin(), group.records.end());
  }
  return out;
}

// Stream records of one group: an admission (tag 23) of a joined player, or a refusal.
[[nodiscard]] inline std::vector<std::uint8_t> admission_record(std::optional<vey_protocol::Refusal> refusal,
                                                                std::uint64_t player = 7) {
  std::vector<std::uint8_t> out;
  vey_protocol::codec::BitWriter writer(out);
  writer.bits(23, vey_protocol::kStreamRecordTagBits);
  if (refusal) {
    writer.bits(1, 1);
    writer.bits(static_cast<std::uint64_t>(*refusal), 1);
  } else {
    writer.bits(0, 1);
    writer.bits(0, 1);  // Joined
    writer.varint(player);
  }
  writer.finish();
  return out;
}

// A clock-rate record (tag 2), something that is not an admission.
[[nodiscard]] inline std::vector<std::uint8_t> clock_rate_record() {
  std::vector<std::uint8_t> out;
  vey_protocol::codec::BitWriter writer(out);
  writer.bits(2, vey_protocol::kStreamRecordTagBits);
  writer.bits(30, 16);  // the rate's 16 raw bits
  writer.finish();
  return out;
}

}  // namespace vey_transport::testing
