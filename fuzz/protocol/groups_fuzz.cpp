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
    vey_protocol::codec::BitReader reader = (*group)->reader();
    while (!reader.is_empty()) {
      if (!vey_protocol::codec::decode(reader)) break;
    }
  }
  return 0;
}
