// Stream records from arbitrary bytes: the decoder must end every input with records or an error
// whose offset lies within the input, without a crash or undefined behaviour.
//
// Oracle: every record that decodes is written again field by field from the wire tables (the
// test writer, which shares no code with the decoders), and those bytes decode, to their end, to a
// record that lists the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "protocol/src/records.hpp"
#include "protocol/tests/record_values.hpp"
#include "protocol/tests/record_writer.hpp"

namespace {

constexpr vey_protocol::Tick kRecordBase = 1000;

void check_round_trip(const vey_protocol::StreamRecord& record) {
  std::vector<std::uint8_t> written;
  vey_protocol::testing::write_record(written, record, kRecordBase);
  vey_protocol::codec::BitReader reader(written, kRecordBase);
  const auto again = vey_protocol::codec::decode(reader);
  if (!again || !reader.is_empty()) std::abort();
  if (vey_protocol::testing::RecordValues(kRecordBase).listed(*again) !=
      vey_protocol::testing::RecordValues(kRecordBase).listed(record)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  vey_protocol::codec::BitReader reader(bytes, kRecordBase);
  while (!reader.is_empty()) {
    const std::uint64_t before = reader.position();
    const auto record = vey_protocol::codec::decode(reader);
    if (!record) {
      if (record.error().offset < before || record.error().offset > size * 8) std::abort();
      break;
    }
    // A record ends on a byte boundary and always consumes something.
    if (reader.position() % 8 != 0 || reader.position() <= before) std::abort();
    check_round_trip(*record);
  }
  return 0;
}
