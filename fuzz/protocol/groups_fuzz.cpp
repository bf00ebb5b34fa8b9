// A server datagram's plaintext from arbitrary bytes: the head, every group, and every record in
// each group, as the session reads them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "protocol/src/records.hpp"
#include "protocol/src/session/groups.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> plaintext(data, size);
  auto split = vey_protocol::session::groups(plaintext);
  if (!split) {
    if (split.error().offset > size * 8) std::abort();
    return 0;
  }
  auto& rest = split->second;
  while (auto group = rest.next()) {
    if (!*group) {
      if ((*group).error().offset > size * 8) std::abort();
      break;
    }
    // A group lies inside the plaintext; its records' offsets count from the group's first byte.
    const auto group_bytes = (*group)->bytes;
    if (group_bytes.data() < data || group_bytes.data() + group_bytes.size() > data + size) std::abort();
    vey_protocol::codec::BitReader reader = (*group)->reader();
    while (!reader.is_empty()) {
      const std::uint64_t before = reader.position();
      const auto record = vey_protocol::codec::decode(reader);
      if (!record) {
        if (record.error().offset < before || record.error().offset > group_bytes.size() * 8) std::abort();
        break;
      }
      if (reader.position() % 8 != 0 || reader.position() <= before) std::abort();
    }
  }
  return 0;
}
