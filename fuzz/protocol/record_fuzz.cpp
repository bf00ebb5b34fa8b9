// Stream records from arbitrary bytes: the decoder must end every input with records or an error
// whose offset lies within the input, without a crash or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "protocol/src/records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  vey_protocol::codec::BitReader reader(bytes, 1000);
  while (!reader.is_empty()) {
    const std::uint64_t before = reader.position();
    const auto record = vey_protocol::codec::decode(reader);
    if (!record) {
      if (record.error().offset < before || record.error().offset > size * 8) std::abort();
      break;
    }
    // A record ends on a byte boundary and always consumes something.
    if (reader.position() % 8 != 0 || reader.position() <= before) std::abort();
  }
  return 0;
}
