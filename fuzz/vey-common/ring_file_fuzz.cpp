// Ring files come from disk: a damaged or hostile file must give an error value, never a crash.
#include <cstddef>
#include <cstdint>
#include <span>

#include "vey-common/src/recorder/ring_file_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vey_common::recorder::wire;
  const std::span<const std::uint8_t> bytes(data, size);
  if (const auto file = read_ring_file(bytes)) {
    for (const RingEntry& ring : file->rings) (void)read_records(ring.bytes);
  }
  // The same bytes as a ring's held records and as bare field encodings.
  (void)read_records(bytes);
  Reader reader(bytes);
  while (reader.field()) {
  }
  return 0;
}
