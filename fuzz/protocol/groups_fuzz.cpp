// A server datagram's plaintext from arbitrary bytes: the head, every group, and every record in
// each group, as the session reads them.
//
// Oracle: the head, the groups that frame and the records each one holds up to its first refusal
// are written again by the test writer (which shares no code with the decoders), and that
// plaintext reads to the same head, the same group ticks and records listing the same values, with
// no refusal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/src/records.hpp"
#include "protocol/src/session/groups.hpp"
#include "protocol/tests/record_values.hpp"
#include "protocol/tests/record_writer.hpp"

namespace {

struct ReadGroup {
  vey_protocol::Tick tick;
  std::vector<vey_protocol::StreamRecord> records;
};

struct ReadPayload {
  vey_protocol::session::PayloadHead head;
  std::vector<ReadGroup> groups;
  bool refused = false;  // a group or a record did not decode
};

// Reads as the session does, keeping what decoded; the structural checks hold on any input.
std::optional<ReadPayload> read_payload(std::span<const std::uint8_t> plaintext) {
  auto split = vey_protocol::session::groups(plaintext);
  if (!split) {
    if (split.error().offset > plaintext.size() * 8) std::abort();
    return std::nullopt;
  }
  ReadPayload out{split->first, {}};
  auto& rest = split->second;
  while (auto group = rest.next()) {
    if (!*group) {
      if ((*group).error().offset > plaintext.size() * 8) std::abort();
      out.refused = true;
      break;
    }
    // A group lies inside the plaintext; its records' offsets count from the group's first byte.
    const auto group_bytes = (*group)->bytes;
    if (group_bytes.data() < plaintext.data() || group_bytes.data() + group_bytes.size() > plaintext.data() + plaintext.size()) {
      std::abort();
    }
    ReadGroup read{(*group)->tick, {}};
    vey_protocol::codec::BitReader reader = (*group)->reader();
    while (!reader.is_empty()) {
      const std::uint64_t before = reader.position();
      auto record = vey_protocol::codec::decode(reader);
      if (!record) {
        if (record.error().offset < before || record.error().offset > group_bytes.size() * 8) std::abort();
        out.refused = true;
        break;
      }
      if (reader.position() % 8 != 0 || reader.position() <= before) std::abort();
      read.records.push_back(std::move(*record));
    }
    out.groups.push_back(std::move(read));
  }
  return out;
}

nlohmann::json listed(const ReadGroup& group) {
  nlohmann::json records = nlohmann::json::array();
  for (const auto& record : group.records) records.push_back(vey_protocol::testing::RecordValues(group.tick).listed(record));
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto read = read_payload(std::span<const std::uint8_t>(data, size));
  if (!read) return 0;

  std::vector<std::uint8_t> written;
  vey_protocol::testing::write_head(written, read->head);
  for (const ReadGroup& group : read->groups) {
    std::vector<std::uint8_t> records;
    for (const auto& record : group.records) vey_protocol::testing::write_record(records, record, group.tick);
    vey_protocol::testing::write_group(written, group.tick, records);
  }
  const auto again = read_payload(written);
  if (!again || again->refused || !(again->head == read->head) || again->groups.size() != read->groups.size()) {
    std::abort();
  }
  for (std::size_t i = 0; i < read->groups.size(); ++i) {
    if (again->groups[i].tick != read->groups[i].tick || listed(again->groups[i]) != listed(read->groups[i])) std::abort();
  }
  return 0;
}
